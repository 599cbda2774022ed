#pragma once
// The release manifest that the update endpoint serves, read by the updater.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/versions.h"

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

// The release for `platform` when the manifest offers a version newer than
// `running`; nothing when it offers no newer one. Throws std::runtime_error
// with the reason for a manifest that cannot be used.
std::optional<ReleaseInfo> releaseFor(const nlohmann::json& manifest, std::string_view platform,
                                      std::string_view running);

}  // namespace aq
