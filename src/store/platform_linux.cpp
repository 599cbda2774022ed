/*
 * Answers through POSIX calls where the user's data lives, which system is running and whether a
 * network is up, and makes folders and files that only their owner may read. The functions share
 * no state and do not call one another. The folder and file writers hand errors back as codes,
 * while dataDir throws.
 */
#include "store/platform.h"

#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace aq {

namespace fs = std::filesystem;

fs::path dataDir() {
    // The XDG rules ignore a relative value.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') return fs::path(xdg) / "aqualith";
    // An empty HOME counts as missing; otherwise the path would come out relative to the working
    // directory.
    if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home) / ".local" / "share" / "aqualith";
    throw std::runtime_error("无法确定用户数据目录");
}

std::string osName() {
    utsname u{};
    if (uname(&u) != 0) return "Linux";
    return std::string(u.sysname) + " " + u.machine;
}

bool anyNetworkInterfaceUp() {
    ifaddrs* raw = nullptr;
    if (getifaddrs(&raw) != 0) return false;
    // Frees the list on the early return as well.
    std::unique_ptr<ifaddrs, decltype(&freeifaddrs)> list(raw, freeifaddrs);
    for (ifaddrs* i = raw; i; i = i->ifa_next) {
        unsigned flags = i->ifa_flags;
        if ((flags & IFF_UP) && (flags & IFF_RUNNING) && !(flags & IFF_LOOPBACK)) return true;
    }
    return false;
}

std::error_code makeUserOnlyFolder(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return ec;
    struct stat st {};
    // lstat does not follow a link, so a linked folder keeps its mode. 0755 & 077 is 055, so that
    // folder becomes 0700; 0700 & 077 is 0 and nothing is done.
    if (::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & 077)) ::chmod(folder.c_str(), 0700);
    return {};
}

void makeUserOnlyFile(const fs::path& file, bool create) {
    if (!create) {
        struct stat st {};
        if (::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::chmod(file.c_str(), 0600);
        return;
    }
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;
    ::fchmod(fd, 0600);
    ::close(fd);
}

UserOnlyWrite writeUserOnlyFile(const fs::path& file, std::string_view bytes, bool flush) {
    UserOnlyWrite out;
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        out.error = std::error_code(errno, std::generic_category());
        return out;
    }
    out.created = true;
    ::fchmod(fd, 0600);  // whatever the umask
    std::size_t put = 0;
    // write may take only part of the bytes: if 4 of 10 go out, the next round sends 6 from offset
    // 4. An interrupted call is repeated, and a return of 0 becomes EIO so the loop cannot spin.
    while (put < bytes.size() && !out.error) {
        const ssize_t n = ::write(fd, bytes.data() + put, bytes.size() - put);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) out.error = std::error_code(n < 0 ? errno : EIO, std::generic_category());
        else put += static_cast<std::size_t>(n);
    }
    if (!out.error && flush && ::fsync(fd) != 0) out.error = std::error_code(errno, std::generic_category());
    // A write error may surface only at close, so it is checked too; the first error is the one
    // kept.
    if (::close(fd) != 0 && !out.error) out.error = std::error_code(errno, std::generic_category());
    // O_EXCL made sure this call created the file, so no earlier file of that name is deleted.
    if (out.error) ::unlink(file.c_str());
    return out;
}

}  // namespace aq
