#pragma once
// What a package signature vouches for. The manifest is not signed, so an old
// package with its valid signature could be announced as any version; the
// signature's trusted comment therefore names the version and the file it is
// for, as whitespace-separated fields:
//     version:1.4.0	file:aqualith-1.4.0-linux-x86_64.tar.gz
// (minisign -S -t "version:1.4.0 file:aqualith-1.4.0-linux-x86_64.tar.gz").
#include <optional>
#include <string>
#include <string_view>

namespace aq {

struct SignedRelease {
    std::string version;
    std::string file;
};

// The version and file fields of a trusted comment; nothing when either is
// missing, empty or given twice.
std::optional<SignedRelease> parseTrustedComment(std::string_view comment);

// The last path segment of a package address, without query or fragment.
std::string packageFileName(std::string_view url);

// Throws SignatureError unless the verified comment names exactly the
// announced version and the package's file name, and that version is newer
// than the running one.
void checkSignedRelease(std::string_view comment, std::string_view announcedVersion, std::string_view url,
                        std::string_view runningVersion);

}  // namespace aq
