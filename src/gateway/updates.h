#pragma once
// Release announcements: the manifest in <files>/releases/manifest.json is read
// on every request, so publishing a release needs no restart.
#include <nlohmann/json.hpp>
#include <optional>

namespace aq::gw {

struct Service;

// The manifest as the desktop updater reads it (package address made absolute),
// or nothing when no release is published.
std::optional<nlohmann::ordered_json> releaseManifest(const Service& svc);

}  // namespace aq::gw
