#pragma once
// Names of the entries of an update package, judged by their text alone.
#include <optional>
#include <string>
#include <string_view>

namespace aq {

// The entry's path relative to the install folder, with "." parts and
// repeated or trailing slashes dropped: "./bin//aqualith" gives "bin/aqualith",
// "./" gives "" (the folder itself). Nothing for a name that is empty,
// absolute, climbs with "..", or holds a NUL.
std::optional<std::string> packageEntryPath(std::string_view name);

}  // namespace aq
