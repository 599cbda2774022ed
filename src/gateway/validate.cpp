#include "gateway/validate.h"

#include <cstdint>

namespace aq::gw {

static bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isPhone(std::string_view s) {
    if (s.size() < 11 || s.size() > 12 || s[0] != '1') return false;
    for (char c : s)
        if (!isDigit(c)) return false;
    return true;
}

std::optional<std::string> passwordProblem(std::string_view s) {
    const size_t n = utf8Length(s);
    if (n < 8 || n > 20) return "密码不能小于8位";
    static constexpr std::string_view kSigns = "`~!?@#$%^&*-_";
    for (char c : s) {
        bool okChar =
            isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || kSigns.find(c) != std::string_view::npos;
        if (!okChar) return "密码只能由A-Za-z0-9`~!?@#$%^&*-_组成";
    }
    return std::nullopt;
}

bool isMd5Hex(std::string_view s) {
    if (s.size() != 32) return false;
    for (char c : s)
        if (!isDigit(c) && !(c >= 'a' && c <= 'f')) return false;
    return true;
}

bool isValidUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        size_t n;
        uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            n = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            n = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            n = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + n >= s.size()) return false;
        for (size_t k = 1; k <= n; ++k) {
            auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        static constexpr uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += n + 1;
    }
    return true;
}

size_t utf8Length(std::string_view s) {
    size_t n = 0;
    for (char c : s)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

std::string trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r' || s[b] == '\n')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n')) --e;
    return std::string(s.substr(b, e - b));
}

std::optional<int64_t> parseCount(std::string_view s, size_t maxDigits) {
    if (s.empty() || s.size() > maxDigits) return std::nullopt;
    int64_t v = 0;
    for (char c : s) {
        if (!isDigit(c)) return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return v;
}

}  // namespace aq::gw
