/*
 * Turns UTF-8 text into a Base64url string and back, through a middle form in which each UTF-16
 * unit, surrogates included, is written as bytes of its own. encodeText normalizes line ends, gets
 * the units from toUnits and packs their bytes; decodeText unpacks, rebuilds the units and joins
 * surrogate pairs before appendUtf8 writes them. The two directions differ in strictness: encoding
 * refuses bad input, decoding makes do with it. A character above U+FFFF takes six bytes in the
 * middle form where plain UTF-8 takes four.
 */
#include "store/text_codec.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace aq {

namespace {

// The position is the sextet's value, and sextet() must stay the inverse of this order.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// UTF-8 to UTF-16 units. Three-byte surrogate forms are accepted so that a lone
// surrogate produced by decodeText survives another round.
std::vector<char16_t> toUnits(std::string_view s) {
    std::vector<char16_t> units;
    units.reserve(s.size());
    auto bad = [] { throw std::invalid_argument("文本不是有效的UTF-8"); };
    for (size_t i = 0; i < s.size();) {
        auto b0 = static_cast<unsigned char>(s[i]);
        // The lead byte's high bits give the length; 0 marks a stray continuation byte or a lead
        // above 0xF7, both refused next.
        int len = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : (b0 >> 3) == 0x1E ? 4 : 0;
        if (len == 0 || i + len > s.size()) bad();
        char32_t cp = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
        for (int k = 1; k < len; ++k) {
            auto b = static_cast<unsigned char>(s[i + k]);
            if ((b & 0xC0) != 0x80) bad();
            cp = (cp << 6) | (b & 0x3F);
        }
        // Smallest code point allowed for each length, indexed by len, to refuse overlong forms.
        static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kMin[len] || cp > 0x10FFFF) bad();
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600: the upper bits 0x3D give unit 0xD83D, the lower ten bits
            // 0x200 give 0xDE00.
            cp -= 0x10000;
            units.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(cp));
        }
        i += len;
    }
    return units;
}

// There is no range check; callers pass at most 0x10FFFF. A lone surrogate takes the three-byte
// branch, the form toUnits reads back.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Reads both the standard and the URL alphabet; 64 stands for padding and -1 for a character to be
// dropped.
int sextet(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+' || c == '-') return 62;
    if (c == '/' || c == '_') return 63;
    if (c == '=') return 64;
    return -1;
}

}  // namespace

std::string encodeText(std::string_view text) {
    std::string normalized;
    normalized.reserve(text.size());
    // Only a CR directly before LF is dropped, so CRLF and LF text encode alike, and decoding
    // gives back LF. A lone CR is kept.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        normalized += text[i];
    }

    std::string bytes;
    bytes.reserve(normalized.size() + normalized.size() / 2);
    // No pairing here: the high unit 0xD83D becomes ED A0 BD by itself, and its low unit another
    // three bytes.
    for (char16_t u : toUnits(normalized)) {
        if (u < 0x80) {
            bytes += static_cast<char>(u);
        } else if (u < 0x800) {
            bytes += static_cast<char>(0xC0 | (u >> 6));
            bytes += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            bytes += static_cast<char>(0xE0 | (u >> 12));
            bytes += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            bytes += static_cast<char>(0x80 | (u & 0x3F));
        }
    }

    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        size_t n = std::min<size_t>(3, bytes.size() - i);
        uint32_t group = 0;
        // Absent bytes count as zero bits, and n decides how many characters go out: the single
        // byte 0x41 becomes "QQ", two bytes become three characters.
        for (size_t k = 0; k < 3; ++k) group = (group << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
        out += kAlphabet[(group >> 18) & 63];
        out += kAlphabet[(group >> 12) & 63];
        if (n > 1) out += kAlphabet[(group >> 6) & 63];
        if (n > 2) out += kAlphabet[group & 63];
    }
    return out;
}

std::string decodeText(std::string_view text) {
    // Foreign characters, line breaks among them, are dropped before grouping. Filling up with "="
    // to a multiple of four lets the loop below read four valid sextets each time.
    std::string clean;
    clean.reserve(text.size() + 3);
    for (char c : text)
        if (sextet(c) >= 0) clean += c;
    while (clean.size() % 4 != 0) clean += '=';

    std::string bytes;
    bytes.reserve(clean.size() / 4 * 3);
    for (size_t i = 0; i < clean.size(); i += 4) {
        int e[4];
        for (int k = 0; k < 4; ++k) e[k] = sextet(clean[i + k]);
        // "=" ends the group: whatever follows it inside the group is ignored.
        if (e[0] == 64 || e[1] == 64) continue;
        bytes += static_cast<char>((e[0] << 2) | (e[1] >> 4));
        if (e[2] == 64) continue;
        bytes += static_cast<char>(((e[1] & 15) << 4) | (e[2] >> 2));
        if (e[3] == 64) continue;
        bytes += static_cast<char>(((e[2] & 3) << 6) | e[3]);
    }

    // Missing trailing bytes of a unit count as zero bits.
    auto at = [&](size_t k) -> unsigned { return k < bytes.size() ? static_cast<unsigned char>(bytes[k]) : 0u; };
    std::vector<char16_t> units;
    units.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        // Each byte is taken as a lead byte by its value alone. Those from 128 to 191 and from 224
        // up go to the three-byte branch, so malformed input still moves i forward and the loop
        // ends.
        unsigned b = at(i);
        if (b < 128) {
            units.push_back(static_cast<char16_t>(b));
            i += 1;
        } else if (b >= 192 && b <= 223) {
            units.push_back(static_cast<char16_t>(((b & 31) << 6) | (at(i + 1) & 63)));
            i += 2;
        } else {
            units.push_back(static_cast<char16_t>(((b & 15) << 12) | ((at(i + 1) & 63) << 6) | (at(i + 2) & 63)));
            i += 3;
        }
    }

    std::string out;
    out.reserve(units.size() * 3);
    for (size_t i = 0; i < units.size(); ++i) {
        char16_t u = units[i];
        // A high surrogate is joined only with a low one right after it; 0xD83D and 0xDE00 give
        // 0x10000 + 0xF400 + 0x200 = 0x1F600.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            appendUtf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(units[i + 1]) - 0xDC00));
            ++i;
        } else {
            appendUtf8(out, u);
        }
    }
    return out;
}

}  // namespace aq
