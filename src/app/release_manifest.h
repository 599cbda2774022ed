#pragma once
// The release manifest that the update endpoint serves, read by the updater.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace aq {

struct ReleaseInfo {
    std::string version;
    std::string notes;
    std::string pubDate;
    std::string url;        // the package
    std::string signature;  // Base64 text of its minisign signature file
    // Checked when the manifest gives them (the service adds both for the
    // packages it serves itself).
    std::optional<std::uint64_t> size;
    std::optional<std::string> sha256;  // lower-case hex
};

// "<system>-<architecture>" of this build: "linux-x86_64", "windows-x86_64", ...
std::string platformKey();

// Compares "major.minor.patch" texts; a missing part counts as 0. Throws
// std::invalid_argument for anything that is not dotted whole numbers.
int compareVersions(std::string_view a, std::string_view b);

// The release for `platform` when the manifest offers a version newer than
// `running`; nothing when it offers no newer one. Throws std::runtime_error
// with the reason for a manifest that cannot be used.
std::optional<ReleaseInfo> releaseFor(const nlohmann::json& manifest, std::string_view platform,
                                      std::string_view running);

}  // namespace aq
