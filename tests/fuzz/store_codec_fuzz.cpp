// libFuzzer target: the store's text codec. Decoding takes anything; what it
// gives encodes again, and encoding then decoding gives the text back (with
// CR LF as LF).
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "store/text_codec.h"

namespace {

std::string withoutCrLf(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') continue;
        out += s[i];
    }
    return out;
}

// The encoder takes surrogates written as three bytes each (so a lone one
// survives); a high one followed by a low one is one character, and decoding
// writes it in its four-byte form.
std::string withPairsJoined(const std::string& s) {
    auto surrogateAt = [&](std::size_t i, unsigned lead) {
        return i + 2 < s.size() && static_cast<unsigned char>(s[i]) == 0xED &&
               (static_cast<unsigned char>(s[i + 1]) & 0xF0) == lead &&
               (static_cast<unsigned char>(s[i + 2]) & 0xC0) == 0x80;
    };
    auto unitAt = [&](std::size_t i) {
        return 0xD000u | ((static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 6) |
               (static_cast<unsigned char>(s[i + 2]) & 0x3Fu);
    };
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        if (surrogateAt(i, 0xA0) && surrogateAt(i + 3, 0xB0)) {
            const char32_t cp = 0x10000 + ((unitAt(i) - 0xD800) << 10) + (unitAt(i + 3) - 0xDC00);
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
            i += 6;
        } else {
            out += s[i++];
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string decoded = aq::decodeText(input);
    const std::string again = aq::encodeText(decoded);  // must not throw
    // A stored text may decode to CR LF; encoding keeps it as LF.
    if (aq::decodeText(again) != withoutCrLf(decoded)) __builtin_trap();
    try {
        const std::string encoded = aq::encodeText(input);
        if (aq::decodeText(encoded) != withPairsJoined(withoutCrLf(input))) __builtin_trap();
        if (encoded.find_first_of("+/=") != std::string::npos) __builtin_trap();
    } catch (const std::invalid_argument&) {
        // not UTF-8
    }
    return 0;
}
