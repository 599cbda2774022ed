/*
 * Writes the bytes to a ".part" file beside the target and renames it into place, so a failed
 * write leaves an earlier file untouched.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "book/book.h"

namespace aq {

void saveBookFile(const std::filesystem::path& path, std::string_view bytes) {
    std::filesystem::path temp = path;
    temp += ".part";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("无法写入文件：" + path.string());
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    // Flushed to disk before the rename, so the final name doesn't point at unwritten data.
    bool ok = done == bytes.size() && ::fsync(fd) == 0;
    // close() stands first so that it runs even when ok is already false.
    ok = ::close(fd) == 0 && ok;
    if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        throw std::runtime_error("无法写入文件：" + path.string());
    }
}

}  // namespace aq
