#pragma once
// The one meaning of white space in whatever the user types, for the tools,
// the options and the stores alike: the ASCII blanks and the Unicode spaces a
// page's text field knows (JavaScript's \s), the full-width space U+3000 among them.
#include <string>
#include <string_view>
#include <utility>

namespace aq {

bool isBlank(char32_t c);

// The code point at byte `i` of UTF-8 text and its length in bytes; a byte
// that starts no valid sequence stands for itself.
std::pair<char32_t, std::size_t> codePointAt(std::string_view s, std::size_t i);

// Blanks removed from both ends.
std::string trim(std::string_view s);

// Every blank removed, inside too.
std::string withoutBlanks(std::string_view s);

// A number as typed, read as the user meant it: the full-width forms of
// Chinese input mode (digits, point, signs, letters U+FF01–U+FF5E) become
// their ASCII characters, and every blank goes. Anything else stays, so a
// check can still tell what was wrong with it.
std::string typedNumber(std::string_view s);

}  // namespace aq
