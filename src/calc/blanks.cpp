/*
 * Decodes UTF-8 one code point at a time and drops or converts it. codePointAt() feeds both
 * trim(), which works inward from the two ends, and filtered(), whose callback decides what
 * withoutBlanks() and typedNumber() append. A malformed byte counts as one step, so the loops
 * still move on.
 */
#include "calc/blanks.h"

namespace aq {

namespace {

std::size_t sequenceLength(unsigned char lead) {
    if (lead >= 0xF0 && lead <= 0xF7) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

// Each code point with its bytes, for `keep` to append what stays.
template <class Keep>
std::string filtered(std::string_view s, Keep keep) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        auto [cp, n] = codePointAt(s, i);
        keep(out, cp, s.substr(i, n));
        i += n;
    }
    return out;
}

}  // namespace

bool isBlank(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

std::pair<char32_t, std::size_t> codePointAt(std::string_view s, std::size_t i) {
    const auto lead = static_cast<unsigned char>(s[i]);
    const std::size_t n = sequenceLength(lead);
    // A sequence cut short by the end of the text yields its lead byte alone, which keeps the
    // reads below in bounds.
    if (n == 1 || i + n > s.size()) return {lead, 1};
    // For E3 80 80 the mask is 0x0F, and 3 grows to 0xC0, then 0x3000.
    char32_t cp = lead & (0xFF >> (n + 1));
    for (std::size_t k = 1; k < n; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return {lead, 1};
        cp = (cp << 6) | (b & 0x3F);
    }
    return {cp, n};
}

std::string trim(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e) {
        auto [cp, n] = codePointAt(s, b);
        if (!isBlank(cp)) break;
        b += n;
    }
    while (e > b) {
        // Steps back to a lead byte. Its length must end exactly at e, or stray continuation bytes
        // would go with the blank before them.
        std::size_t start = e - 1;
        while (start > b && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
        auto [cp, n] = codePointAt(s, start);
        if (!isBlank(cp) || start + n != e) break;
        e = start;
    }
    return std::string(s.substr(b, e - b));
}

std::string withoutBlanks(std::string_view s) {
    return filtered(s, [](std::string& out, char32_t cp, std::string_view bytes) {
        if (!isBlank(cp)) out.append(bytes);
    });
}

std::string typedNumber(std::string_view s) {
    return filtered(s, [](std::string& out, char32_t cp, std::string_view bytes) {
        if (isBlank(cp)) return;
        // U+FF11 less 0xFEE0 is 0x31, the digit 1.
        if (cp >= 0xFF01 && cp <= 0xFF5E) out += static_cast<char>(cp - 0xFEE0);
        else out.append(bytes);
    });
}

}  // namespace aq
