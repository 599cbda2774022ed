#include "app/signed_release.h"

#include <stdexcept>

#include "app/minisign.h"
#include "app/release_manifest.h"

namespace aq {

std::optional<SignedRelease> parseTrustedComment(std::string_view comment) {
    std::optional<std::string> version, file;
    std::size_t pos = 0;
    while (pos < comment.size()) {
        std::size_t start = comment.find_first_not_of(" \t", pos);
        if (start == std::string_view::npos) break;
        std::size_t end = comment.find_first_of(" \t", start);
        if (end == std::string_view::npos) end = comment.size();
        std::string_view field = comment.substr(start, end - start);
        pos = end;
        std::size_t colon = field.find(':');
        if (colon == std::string_view::npos) continue;
        std::string_view name = field.substr(0, colon), value = field.substr(colon + 1);
        std::optional<std::string>* slot = name == "version" ? &version : name == "file" ? &file : nullptr;
        if (!slot) continue;
        if (slot->has_value() || value.empty()) return std::nullopt;
        *slot = std::string(value);
    }
    if (!version || !file) return std::nullopt;
    return SignedRelease{*version, *file};
}

std::string packageFileName(std::string_view url) {
    url = url.substr(0, url.find_first_of("?#"));
    std::size_t scheme = url.find("://");
    std::size_t pathStart = url.find('/', scheme == std::string_view::npos ? 0 : scheme + 3);
    if (pathStart == std::string_view::npos) return {};
    std::string_view path = url.substr(pathStart);
    return std::string(path.substr(path.rfind('/') + 1));
}

void checkSignedRelease(std::string_view comment, std::string_view announcedVersion, std::string_view url,
                        std::string_view runningVersion) {
    auto signedFor = parseTrustedComment(comment);
    if (!signedFor) throw SignatureError();
    std::string_view version = signedFor->version;
    if (version.starts_with('v')) version.remove_prefix(1);
    if (announcedVersion.starts_with('v')) announcedVersion.remove_prefix(1);
    try {
        // Text equality, not numeric: "1.4" and "1.4.0" name different releases.
        if (version != announcedVersion || compareVersions(version, runningVersion) <= 0) throw SignatureError();
    } catch (const std::invalid_argument&) {
        throw SignatureError();
    }
    const std::string name = packageFileName(url);
    if (name.empty() || signedFor->file != name) throw SignatureError();
}

}  // namespace aq
