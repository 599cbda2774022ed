#pragma once
// Checks of what users type, mirroring the login page's own rules.
#include <optional>
#include <string>
#include <string_view>

namespace aq::gw {

bool isPhone(std::string_view s);
// The refusal text, or nothing when the typed password is acceptable.
std::optional<std::string> passwordProblem(std::string_view s);
bool isMd5Hex(std::string_view s);
bool isValidUtf8(std::string_view s);
size_t utf8Length(std::string_view s);
std::string trim(std::string_view s);
// A whole decimal number of at most maxDigits digits.
std::optional<int64_t> parseCount(std::string_view s, size_t maxDigits = 15);

}  // namespace aq::gw
