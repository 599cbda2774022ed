/*
 * Fills a text template with the values of a tool's state. Blocks are repeated, removed or
 * unwrapped first, because repeating creates the numbered markers that the values then fill. Three
 * passes over the state follow, and a marker replaced by one is gone for the next: places from
 * `special` win over `asStored` and `digits`, and these win over default formatting. Last come the
 * optional listing and the collapsing of equal lines.
 */
#include "tools/calcbook.h"

#include <algorithm>
#include <iostream>

#include "calc/format.h"
#include "calc/options.h"
#include "tools/frame.h"

namespace aq {
namespace {

// Markers match without regard to case; only ASCII letters have case here.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Offset of the first match at or after `from`, or npos. An empty needle finds nothing, which
// keeps replaceAll from looping on it when case is ignored.
size_t ifind(std::string_view hay, std::string_view needle, size_t from = 0) {
    if (needle.empty() || hay.size() < needle.size()) return std::string::npos;
    for (size_t i = from; i + needle.size() <= hay.size(); ++i) {
        size_t k = 0;
        while (k < needle.size() && lower(hay[i + k]) == lower(needle[k])) ++k;
        if (k == needle.size()) return i;
    }
    return std::string::npos;
}

bool icontains(std::string_view hay, std::string_view needle) { return ifind(hay, needle) != std::string::npos; }

void replaceAll(std::string& s, std::string_view from, std::string_view to, bool ignoreCase) {
    size_t pos = 0;
    while (true) {
        pos = ignoreCase ? ifind(s, from, pos) : s.find(from, pos);
        if (pos == std::string::npos) return;
        s.replace(pos, from.size(), to);
        // Goes on behind the inserted text, so a replacement that contains `from` is not replaced
        // again.
        pos += to.size();
    }
}

// Compares bytes; "×" and "÷" are two bytes each in UTF-8, so callers cut by size and not by one
// character.
bool endsWith(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// Applies fn to the inner text of each block of `name`, shortest match.
template <class Fn>
void forEachBlock(std::string& s, const std::string& name, Fn fn) {
    const std::string open = "<--" + name + "开始-->";
    const std::string close = "<--" + name + "结束-->";
    size_t pos = 0;
    while (true) {
        size_t a = ifind(s, open, pos);
        if (a == std::string::npos) return;
        size_t b = ifind(s, close, a + open.size());
        // A block that is never closed stays in the text as it is, and the search ends there.
        if (b == std::string::npos) return;
        std::string inner = s.substr(a + open.size(), b - a - open.size());
        std::string repl = fn(inner);
        s.replace(a, b + close.size() - a, repl);
        // The result is not searched again, so a block inside the replacement text is left as fn
        // returned it.
        pos = a + repl.size();
    }
}

// Writes the copies numbered from 1 to count; a count of zero or less gives empty text, and the
// block disappears.
std::string repeatBlock(const std::string& inner, int count) {
    std::string joined;
    for (int t = 1; t <= count; ++t) {
        std::string copy = inner;
        const std::string n = std::to_string(t);
        // A marker that is only a star becomes the bare number. The next line numbers a star at
        // the end of a longer name and keeps the marker: "流量*" becomes "流量2" in the second copy.
        // In the other order the lone star would turn into a marker named "1".
        replaceAll(copy, "<--*-->", n, false);
        replaceAll(copy, "*-->", n + "-->", false);
        joined += copy;
    }
    std::string trimmed = trim(joined);
    // An operator that ends each copy joins them, and the last one is surplus: copies "a1+" and
    // "a2+" give "a1+a2". Only this case returns the trimmed text; otherwise outer blanks and line
    // ends stay.
    for (std::string_view op : {"+", "-", "×", "÷"}) {
        if (!trimmed.empty() && endsWith(trimmed, op)) return trimmed.substr(0, trimmed.size() - op.size());
    }
    return joined;
}

// Drops a two-byte prefix: "S_压力主单位" gives "压力主单位". A key of two bytes or fewer has an empty name.
std::string nameOf(const std::string& key) { return key.size() > 2 ? key.substr(2) : std::string(); }

std::string placeholder(const std::string& key) { return "<--" + nameOf(key) + "-->"; }

// A value of the "all data" listing: numbers as the book's own lines show
// them, so the listing carries no binary noise of intermediate values.
std::string listedText(const std::string& key, const nlohmann::ordered_json& v, const BookOptions& o) {
    if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
    if (v.is_null()) return "null";
    // Integers are listed digit for digit and skip the fragment rules below.
    if (v.is_number_integer()) return v.dump();
    const bool number = v.is_number() || (v.is_string() && isNumber(v.get_ref<const std::string&>()));
    if (!number) return v.is_string() ? v.get<std::string>() : v.dump();
    // Wrapped into an object of one member because text() reads by key.
    const std::string stored = trim(text(nlohmann::ordered_json{{"v", v}}, "v"));
    auto matches = [&](const std::string& fragment) { return icontains(key, fragment); };
    // The first matching rule decides, in the order asStored, special, digits; a key that matches
    // none gets the default format.
    if (std::any_of(o.asStored.begin(), o.asStored.end(), matches)) return stored;
    FormatOverrides f;
    for (const auto& [fragment, places] : o.special)
        if (matches(fragment)) {
            f.decimalPlaces = places;
            return formatNumber(stored, f);
        }
    for (const auto& [fragment, sd] : o.digits)
        if (matches(fragment)) {
            f.significantDigits = sd;
            f.keepTrailingZeros = false;
            return formatNumber(stored, f);
        }
    return formatNumber(stored);
}

}  // namespace

std::string fillCalcBook(std::string_view tpl, const nlohmann::ordered_json& state, const BookOptions& options) {
    std::string s(tpl);

    if (state.contains("S_压力主单位")) replaceAll(s, "<--压力主单位-->", text(state, "S_压力主单位"), true);

    for (const auto& [name, count] : options.repeat)
        forEachBlock(s, name, [&](const std::string& inner) { return repeatBlock(inner, count); });

    // The mode is compared in lower case: "deleteall" drops a block with its content,
    // "deletesignonly" drops just its two marks, and any other mode leaves it. Blocks repeated
    // above have lost their marks already and are not found here.
    for (const auto& [name, mode] : options.remove) {
        std::string m = mode;
        std::transform(m.begin(), m.end(), m.begin(), lower);
        if (m == "deleteall") forEachBlock(s, name, [](const std::string&) { return std::string(); });
        else if (m == "deletesignonly") forEachBlock(s, name, [](const std::string& inner) { return inner; });
    }

    for (const auto& [key, value] : state.items()) {
        for (const auto& [fragment, places] : options.special) {
            // A fragment may name the prefix too ("S_管径_mm" is not "实际计算管径_mm").
            if (!icontains(key, fragment)) continue;
            // Flags, nulls and blank strings get no decimal places, and their markers are left
            // standing by this pass.
            bool usable = value.is_number() || (value.is_string() && !trim(value.get<std::string>()).empty());
            if (!usable) continue;
            FormatOverrides o;
            o.decimalPlaces = places;
            replaceAll(s, placeholder(key), formatNumber(text(state, key), o), true);
            // The first fragment that matches wins, so the order of `special` matters when a key
            // contains several.
            break;
        }
    }

    for (const auto& [key, value] : state.items()) {
        if (!value.is_number() && !(value.is_string() && isNumber(trim(value.get<std::string>())))) continue;
        const std::string stored = trim(text(state, key));
        if (std::any_of(options.asStored.begin(), options.asStored.end(),
                        [&](const std::string& f) { return icontains(key, f); })) {
            replaceAll(s, placeholder(key), stored, true);
            // Skips `digits`, so a key listed in both keeps its stored text.
            continue;
        }
        for (const auto& [fragment, sd] : options.digits) {
            if (!icontains(key, fragment)) continue;
            FormatOverrides o;
            o.significantDigits = sd;
            o.keepTrailingZeros = false;
            replaceAll(s, placeholder(key), formatNumber(stored, o), true);
            break;
        }
    }

    for (const auto& [key, value] : state.items()) {
        // Here the whole key or its name must equal the fragment, while the first pass accepts a
        // part. Such a key gets no default format, so a marker the earlier passes left stays
        // visible.
        bool isSpecialKey = std::any_of(options.special.begin(), options.special.end(),
                                        [&](const auto& p) { return p.first == key || p.first == nameOf(key); });
        if (isSpecialKey) continue;
        std::string ph = placeholder(key);
        if (value.is_boolean()) {
            replaceAll(s, ph, value.get<bool>() ? "是" : "否", true);
        } else if (value.is_number()) {
            replaceAll(s, ph, formatNumber(text(state, key)), true);
        } else if (value.is_string()) {
            const std::string& t = value.get_ref<const std::string&>();
            // A string holding a number is formatted like one; other text, blank text included,
            // goes in unchanged.
            replaceAll(s, ph, (!trim(t).empty() && isNumber(t)) ? formatNumber(t) : t, true);
        }
    }

    if (calcOptions().showAllVariant) {
        // Added after the replacements, so marker text inside a listed value is not filled in.
        s += "\n==========所有数据列表==========\n";
        for (const auto& [key, value] : state.items())
            s += "\n<" + nameOf(key) + ">=" + listedText(key, value, options);
    }

    // Collapse runs of identical lines (empty ones included).
    std::vector<std::string> lines;
    // Splits at LF and drops a CR before it. Text that ends in a line break yields a last empty
    // line, so joining restores that break.
    size_t start = 0;
    while (true) {
        size_t nl = s.find('\n', start);
        std::string line = s.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    if (lines.size() > 1) {
        std::string out = lines[0];
        // Points at the last line written, and stays valid because `lines` no longer grows. The
        // lines a, b, b, a come out as a, b, a: only neighbours are merged.
        const std::string* kept = &lines[0];
        for (size_t i = 1; i < lines.size(); ++i) {
            if (lines[i] == *kept) continue;
            out += "\n" + lines[i];
            kept = &lines[i];
        }
        s = std::move(out);
    }

    // Only logged: the book is returned with the unfilled markers in it.
    if (s.find("<--") != std::string::npos) std::clog << "计算书中有没有替换的变量！！\n";
    return s;
}

}  // namespace aq
