#pragma once
#include <string_view>

namespace aq {

// Compares "major.minor.patch" texts; a missing part counts as 0. Throws
// std::invalid_argument for anything that is not dotted whole numbers.
int compareVersions(std::string_view a, std::string_view b);

}  // namespace aq
