#pragma once
// The text encoding of every stored value and cache key. Stored data depend on
// it byte for byte, including its non-standard handling of astral characters.
#include <string>
#include <string_view>

namespace aq {

// UTF-8 text in, Base64url (no padding) of the UTF-16 units written as 1-3
// bytes each. Throws std::invalid_argument on text that is not UTF-8.
std::string encodeText(std::string_view text);

// Never throws: malformed input decodes to whatever units it yields. Lone
// surrogates come back in their three-byte form so re-encoding keeps them.
std::string decodeText(std::string_view text);

}  // namespace aq
