#pragma once
// Downloads an update package to a file on a worker thread, reporting its
// size and every received chunk, and computing its SHA-256 on the way.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace aq {

struct DownloadCallbacks {
    // Once, before any chunk: the total size when the server gives one.
    std::function<void(std::optional<std::uint64_t> contentLength)> started;
    std::function<void(std::uint64_t chunkLength)> chunk;
};

struct DownloadedPackage {
    std::uint64_t bytes = 0;
    std::string sha256;  // lower-case hex
};

// Only http and https are followed, redirects included; certificates are
// checked. More than `maxBytes` aborts the download. Throws std::runtime_error
// with a text for the user; a partial file is removed.
DownloadedPackage downloadPackage(const std::string& url, const std::filesystem::path& to, std::uint64_t maxBytes,
                                  const DownloadCallbacks& callbacks);

}  // namespace aq
