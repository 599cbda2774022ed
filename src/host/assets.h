#pragma once
// Lookup in the compiled-in page files. Nothing is read from disk.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace aq {

// The asset path a request path names: query and fragment dropped, %XX
// decoded, "/" meaning "/index.html". Empty when the path is not absolute
// or climbs with "..".
std::string assetPathOf(std::string_view requestPath);

// The decompressed bytes of an asset, or nothing when there is no such path.
std::optional<std::string> loadAsset(std::string_view assetPath);

// The content type the file extension implies.
std::string_view contentTypeFor(std::string_view assetPath);

std::vector<std::string_view> assetPaths();

}  // namespace aq
