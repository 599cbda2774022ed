// libFuzzer target: the store's text codec. Decoding takes anything; what it
// gives encodes again, and encoding then decoding gives the text back (with
// CR LF as LF).
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "app/text_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string decoded = aq::decodeText(input);
    const std::string again = aq::encodeText(decoded);  // must not throw
    if (aq::decodeText(again) != decoded) __builtin_trap();
    try {
        const std::string encoded = aq::encodeText(input);
        std::string expected;
        for (std::size_t i = 0; i < input.size(); ++i) {
            if (input[i] == '\r' && i + 1 < input.size() && input[i + 1] == '\n') continue;
            expected += input[i];
        }
        if (aq::decodeText(encoded) != expected) __builtin_trap();
        if (encoded.find_first_of("+/=") != std::string::npos) __builtin_trap();
    } catch (const std::invalid_argument&) {
        // not UTF-8
    }
    return 0;
}
