// libFuzzer target: the store's text codec. Decoding takes anything; what it
// gives encodes again, and encoding then decoding gives the text back (with
// CR LF as LF).
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "app/text_codec.h"

namespace {

std::string withoutCrLf(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') continue;
        out += s[i];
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
        if (aq::decodeText(encoded) != withoutCrLf(input)) __builtin_trap();
        if (encoded.find_first_of("+/=") != std::string::npos) __builtin_trap();
    } catch (const std::invalid_argument&) {
        // not UTF-8
    }
    return 0;
}
