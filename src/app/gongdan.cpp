/*
 * Turns work-order texts and service data into what the page shows, and back into what the service
 * takes. Outgoing text has its line breaks replaced before blanks are collapsed, and incoming
 * message content gets its breaks back while gongDanOrderFrom builds the order. That function
 * reads positional arrays through the tolerant helpers textAt, leadingInteger and flagSet, so odd
 * members fall back to defaults. The check functions return a message to show, or nothing when the
 * input passes. No state is kept between calls.
 */
#include "app/gongdan.h"

#include <charconv>
#include <chrono>
#include <cstdio>

#include "calc/blanks.h"

namespace aq {

namespace {

using ordered_json = nlohmann::ordered_json;

// Each line break ("\r\n", "\n" or "\r") replaced by `with`.
std::string replaceBreaks(std::string_view s, std::string_view with) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // A "\r" swallows the "\n" right after it, so "a\r\nb" gets one replacement, not two.
        if (s[i] == '\r') {
            out += with;
            if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
        } else if (s[i] == '\n') {
            out += with;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Walks whole code points so that multi-byte blanks are recognised and other characters are copied
// intact. Runs at the ends shrink but are not trimmed: "  a   b" becomes " a b".
std::string collapseBlanks(std::string_view s) {
    std::string out;
    bool inRun = false;
    for (std::size_t i = 0; i < s.size();) {
        auto [cp, n] = codePointAt(s, i);
        if (isBlank(cp)) {
            if (!inRun) out += ' ';
            inRun = true;
        } else {
            out.append(s.substr(i, n));
            inRun = false;
        }
        i += n;
    }
    return out;
}

// A member of a list as text: numbers in their decimal form, absent or null empty.
std::string textAt(const ordered_json& list, std::size_t i) {
    // Out-of-range and non-array access yields empty text, so callers can read short rows without
    // checking. An id sent as 17 or as "17" gives the same "17".
    if (!list.is_array() || i >= list.size()) return {};
    const auto& v = list[i];
    if (v.is_string()) return v.get<std::string>();
    if (v.is_number_integer()) return std::to_string(v.get<std::int64_t>());
    if (v.is_number()) return v.dump();
    return {};
}

// A whole number read from the front of a text or a number, as the page reads one.
std::optional<std::int64_t> leadingInteger(const ordered_json& v) {
    if (v.is_number_integer()) return v.get<std::int64_t>();
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // `d != d` catches NaN; the bounds lie inside the int64 range, so the cast below is
        // defined.
        if (d != d || d > 9e18 || d < -9e18) return std::nullopt;
        return static_cast<std::int64_t>(d);
    }
    if (!v.is_string()) return std::nullopt;
    std::string_view s = v.get_ref<const std::string&>();
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    std::int64_t out = 0;
    // Parsing stops at the first non-digit: "12abc" gives 12, while "abc" or a number too large
    // for int64 gives nothing.
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    if (r.ec != std::errc()) return std::nullopt;
    return out;
}

// True, 1 and "1" count as set; 0, "0", null and text without a leading number do not.
bool flagSet(const ordered_json& v) {
    if (v.is_boolean()) return v.get<bool>();
    auto n = leadingInteger(v);
    return n && *n != 0;
}

}  // namespace

std::string titleFieldText(std::string_view text) { return withoutBlanks(text); }

std::string titleForService(std::string_view text) { return collapseBlanks(replaceBreaks(text, " ")); }

// Breaks must be replaced first, since collapsing would otherwise turn them into spaces: "a\n\nb"
// goes out as "a<BR><BR>b".
std::string contentForService(std::string_view text) { return collapseBlanks(replaceBreaks(text, "<BR>")); }

std::string breaksFromService(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        // The length test comes first so that the three look-ahead reads stay inside the text.
        // Only the exact four-character form matches; "<br/>" is copied unchanged.
        if (i + 4 <= text.size() && text[i] == '<' && (text[i + 1] == 'B' || text[i + 1] == 'b') &&
            (text[i + 2] == 'R' || text[i + 2] == 'r') && text[i + 3] == '>') {
            out += '\n';
            i += 4;
        } else {
            out += text[i++];
        }
    }
    return out;
}

// Advances by whole code points, so a character is not cut in half: two characters of "工单A" are
// its first six bytes.
std::string firstChars(std::string_view text, std::size_t n) {
    std::size_t i = 0;
    for (std::size_t count = 0; i < text.size() && count < n; ++count) i += codePointAt(text, i).second;
    return std::string(text.substr(0, i));
}

std::vector<std::string> splitGongDanTypes(const ordered_json& types) {
    std::vector<std::string> out;
    if (!types.is_string()) return out;
    std::string_view all = types.get_ref<const std::string&>();
    // `<=` lets the last segment, even an empty one, pass through the loop. For "a| |b" the
    // segments are "a", " " and "b"; the middle one trims to nothing and is dropped.
    for (std::size_t b = 0; b <= all.size();) {
        std::size_t e = all.find('|', b);
        if (e == std::string_view::npos) e = all.size();
        std::string name = trim(all.substr(b, e - b));
        if (!name.empty()) out.push_back(std::move(name));
        b = e + 1;
    }
    return out;
}

// Both arrays are positional: `gd_info` is id, title, state, time, type, and each `gd_list` row is
// sender, time, content, attachment flag. Without a non-empty `gd_list` there is no order,
// whatever `gd_info` holds.
std::optional<GongDanOrder> gongDanOrderFrom(const ordered_json& data) {
    if (!data.is_object()) return std::nullopt;
    auto list = data.find("gd_list");
    if (list == data.end() || !list->is_array() || list->empty()) return std::nullopt;
    static const ordered_json kNone = ordered_json::array();
    auto infoIt = data.find("gd_info");
    const ordered_json& info = infoIt != data.end() && infoIt->is_array() ? *infoIt : kNone;

    GongDanOrder order;
    order.id = textAt(info, 0);
    order.title = textAt(info, 1);
    auto state = info.size() > 2 ? leadingInteger(info[2]) : std::nullopt;
    // Missing, zero or beyond int becomes 1, waiting for a reply. Another number such as 5 is
    // kept, and gongDanStateText then returns empty text for it.
    order.state = state && *state != 0 && *state >= INT32_MIN && *state <= INT32_MAX ? static_cast<int>(*state) : 1;
    order.time = textAt(info, 3);
    order.type = textAt(info, 4);
    for (const auto& row : *list) {
        GongDanMessage m;
        // An empty sender leaves the member's default, "user".
        if (std::string type = textAt(row, 0); !type.empty()) m.type = type;
        m.time = textAt(row, 1);
        m.content = breaksFromService(textAt(row, 2));
        // The size test must precede `row[3]`, because indexing a const array past its end is
        // undefined.
        m.hasAttachment = row.is_array() && row.size() > 3 && flagSet(row[3]) ? 1 : 0;
        order.list.push_back(std::move(m));
    }
    return order;
}

std::string gongDanStateText(int state) {
    if (state == 1) return "等待回复";
    if (state == 2) return "有新消息";
    return {};
}

// The order of the tests decides which message appears when several fields are empty: title, then
// type, then content.
std::optional<std::string> newOrderProblem(const GongDanForm& form) {
    if (form.title.empty()) return "工单标题不能为空";
    if (form.type.empty()) return "工单类型不能为空";
    if (form.content.empty()) return "工单内容不能为空";
    return std::nullopt;
}

std::string utcTimeStamp(std::int64_t ms) {
    using namespace std::chrono;
    const sys_time<milliseconds> t{milliseconds(ms)};
    // Flooring, unlike truncation, keeps times before 1970 right: -1 ms falls on 1969-12-31 with
    // 23:59:59 left in the day.
    const sys_days day = floor<days>(t);
    const year_month_day ymd(day);
    const hh_mm_ss hms(floor<seconds>(t - day));
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02d:%02d:%02d", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                  static_cast<int>(hms.seconds().count()));
    return buf;
}

std::string pictureFileName(std::string_view nameOrPath) {
    // Both separators are cut on, whatever the system: "C:\pics\a.png" gives "a.png", and a path
    // ending in a separator gives an empty name.
    auto slash = nameOrPath.find_last_of("/\\");
    std::string_view last = slash == std::string_view::npos ? nameOrPath : nameOrPath.substr(slash + 1);
    if (last == "." || last == "..") return {};
    return std::string(last);
}

std::string attachmentLabel(std::string_view fileName) {
    std::string name = pictureFileName(fileName);
    return " 附件：" + (name.empty() ? std::string("图片文件") : name);
}

std::optional<std::string> pictureSizeProblem(std::uint64_t size) {
    if (size == 0) return "附件为空，请重新选择图片";
    // The limit itself passes: 5 << 20 is 5242880 bytes, and only one more is refused.
    if (size > kMaxPictureBytes) return "附件不能超过5MB";
    return std::nullopt;
}

std::optional<std::string> pictureProblem(std::string_view b) {
    if (auto p = pictureSizeProblem(b.size())) return p;
    // substr clips at the end of the data, so input shorter than a signature compares unequal.
    auto starts = [&](std::string_view magic) { return b.substr(0, magic.size()) == magic; };
    // Only leading signatures are compared; the picture is not decoded. WebP needs the 12-byte
    // test first, because substr(8, 4) throws when fewer than 8 bytes exist.
    const bool known = starts("\x89PNG\r\n\x1a\n") || starts("\xFF\xD8\xFF") || starts("GIF87a") || starts("GIF89a") ||
                       (b.size() >= 12 && starts("RIFF") && b.substr(8, 4) == "WEBP");
    if (!known) return "附件只能是PNG、JPEG、GIF或WebP图片";
    return std::nullopt;
}

}  // namespace aq
