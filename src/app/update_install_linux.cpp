/*
 * Installs an update package on Linux and starts the program it brings. libarchive reads the tar
 * entry by entry into a staging folder next to the installed versions, with files and folders
 * created relative to open directory descriptors. Once the tree holds an executable program and
 * the stamp is written, the folder is renamed to its version and the `current` link is switched to
 * it. Problems surface as exceptions, and installPackage removes the staging folder before passing
 * them on.
 */
#include "app/update_install.h"

#include "app/package_entry.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <stdexcept>

extern char** environ;

namespace aq {

namespace fs = std::filesystem;

namespace {

using ArchiveReader = std::unique_ptr<archive, int (*)(archive*)>;

// Gives staging folders and temporary links names of their own, so that leftovers of an
// interrupted run do not get in the way of the next.
std::string randomSuffix() {
    std::random_device rd;
    return std::to_string(rd()) + std::to_string(rd());
}

[[noreturn]] void refuse(const std::string& why) { throw std::runtime_error("升级包无法安装：" + why); }

// Owns one descriptor; -1 means none, so the result of a failed open can be stored directly. The
// move operations rule out copies and thus a double close. Assignment swaps, which leaves the old
// descriptor to be closed when the moved-from object goes out of scope.
struct Fd {
    int fd = -1;
    explicit Fd(int f = -1) : fd(f) {}
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    Fd(Fd&& o) noexcept : fd(std::exchange(o.fd, -1)) {}
    Fd& operator=(Fd&& o) noexcept {
        std::swap(fd, o.fd);
        return *this;
    }
};

// Opens `rel` under the directory `dir` so that nothing can lead out of it:
// no "..", no absolute path and no symbolic link anywhere on the way, the
// last part included. openat2 enforces that in the kernel; older kernels get
// the same walk one part at a time.
int openBeneath(int dir, const std::string& rel, int flags, mode_t mode = 0) {
    flags |= O_CLOEXEC | O_NOFOLLOW;
#ifdef SYS_openat2
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags);
    // openat2 rejects a nonzero mode with EINVAL unless a file may be created.
    how.mode = (flags & O_CREAT) ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | RESOLVE_NO_XDEV;
    long r = ::syscall(SYS_openat2, dir, rel.c_str(), &how, sizeof how);
    // Only ENOSYS (no such call in this kernel) and EPERM (as a sandbox's call filter may answer)
    // lead to the walk below. Any other error is the kernel's verdict on the path and must not be
    // retried.
    if (r >= 0 || (errno != ENOSYS && errno != EPERM)) return static_cast<int>(r);
#endif
    // The walk closes each directory it leaves, so it starts from a duplicate and the caller's
    // `dir` stays open.
    Fd cur(::fcntl(dir, F_DUPFD_CLOEXEC, 0));
    std::size_t pos = 0;
    while (true) {
        std::size_t slash = rel.find('/', pos);
        std::string part = rel.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
        // For "bin/aqualith" the first round opens `bin` as a directory and moves `pos` to 4; the
        // second opens `aqualith` with the caller's flags. An empty part, as in "a//b", is refused
        // too. EXDEV is what openat2 reports for a path that leaves its base.
        if (part.empty() || part == "." || part == "..") {
            errno = EXDEV;
            return -1;
        }
        if (slash == std::string::npos) return ::openat(cur.fd, part.c_str(), flags, mode);
        Fd next(::openat(cur.fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (next.fd < 0) return -1;
        cur = std::move(next);
        pos = slash + 1;
    }
}

std::string parentOf(const std::string& rel) {
    std::size_t slash = rel.rfind('/');
    return slash == std::string::npos ? std::string() : rel.substr(0, slash);
}

// Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole name is returned.
std::string baseOf(const std::string& rel) { return rel.substr(rel.rfind('/') + 1); }

// The directory `rel` under `root`, made (0755) with its parents when missing.
Fd directoryBeneath(int root, const std::string& rel) {
    // The recursion ends here: "a/b" first makes "a" under a duplicate of the root, then "b" under
    // that.
    if (rel.empty()) return Fd(::fcntl(root, F_DUPFD_CLOEXEC, 0));
    Fd parent = directoryBeneath(root, parentOf(rel));
    if (parent.fd < 0) return parent;
    const std::string name = baseOf(rel);
    // EEXIST is normal, as many entries share a folder. If the existing name is a file or a link,
    // the open below fails instead.
    if (::mkdirat(parent.fd, name.c_str(), 0755) != 0 && errno != EEXIST) return Fd(-1);
    return Fd(openBeneath(parent.fd, name, O_RDONLY | O_DIRECTORY));
}

std::string archiveError(archive* a, const std::string& fallback) {
    const char* e = archive_error_string(a);
    return e ? e : fallback;
}

// Unpacks regular files and folders only, each created fresh under `into`.
void unpack(const fs::path& package, const fs::path& into) {
    // The deleter frees the reader on every exit, including the exceptions thrown by `refuse`.
    ArchiveReader in(archive_read_new(), archive_read_free);
    archive_read_support_format_tar(in.get());
    archive_read_support_format_gnutar(in.get());
    archive_read_support_filter_gzip(in.get());
    archive_read_support_filter_xz(in.get());
    archive_read_support_filter_zstd(in.get());
    if (archive_read_open_filename(in.get(), package.c_str(), 1 << 16) != ARCHIVE_OK)
        refuse(archiveError(in.get(), "不是可识别的安装包"));
    Fd root(::open(into.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (root.fd < 0) refuse(std::string("无法打开安装目录：") + std::strerror(errno));
    archive_entry* entry = nullptr;
    int r;
    while ((r = archive_read_next_header(in.get(), &entry)) == ARCHIVE_OK) {
        const std::string name = archive_entry_pathname(entry) ? archive_entry_pathname(entry) : "";
        const auto rel = packageEntryPath(name);
        if (!rel) refuse("包内路径不正确：" + name);
        // A package is files and folders; a link of any kind could only serve
        // to reach somewhere else.
        if (archive_entry_hardlink(entry) || archive_entry_filetype(entry) == AE_IFLNK) refuse("包内含有链接：" + name);
        const auto type = archive_entry_filetype(entry);
        if (type != AE_IFREG && type != AE_IFDIR) refuse("包内含有特殊文件：" + name);
        if (type == AE_IFDIR) {
            if (directoryBeneath(root.fd, *rel).fd < 0) refuse("无法创建目录：" + name + "：" + std::strerror(errno));
            continue;
        }
        // An empty path stands for the root folder itself, which a folder entry may name but a
        // file cannot.
        if (rel->empty()) refuse("包内路径不正确：" + name);
        Fd parent = directoryBeneath(root.fd, parentOf(*rel));
        if (parent.fd < 0) refuse("无法创建目录：" + name + "：" + std::strerror(errno));
        // The mask drops set-id bits and write access for group and others, and the owner can
        // always read and write: 0777 becomes 0755, 0444 becomes 0644. The fchmod below sets the
        // mode again because the umask may have reduced it at creation.
        const mode_t mode = static_cast<mode_t>(archive_entry_perm(entry) & 0755) | S_IRUSR | S_IWUSR;
        // With O_EXCL a second entry of the same name fails rather than overwriting the first.
        Fd out(openBeneath(parent.fd, baseOf(*rel), O_WRONLY | O_CREAT | O_EXCL, mode));
        if (out.fd < 0) refuse("无法写入：" + name + "：" + std::strerror(errno));
        ::fchmod(out.fd, mode);
        const void* buf;
        size_t size;
        la_int64_t offset;
        int d;
        while ((d = archive_read_data_block(in.get(), &buf, &size, &offset)) == ARCHIVE_OK) {
            const char* p = static_cast<const char*>(buf);
            while (size > 0) {
                // Each block carries its own offset, so holes in a sparse file are skipped. pwrite
                // may take less than asked, hence the loop; a result of 0 counts as failure, which
                // keeps it from spinning.
                ssize_t n = ::pwrite(out.fd, p, size, offset);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) refuse("无法写入：" + name + "：" + std::strerror(errno));
                p += n;
                size -= static_cast<size_t>(n);
                offset += n;
            }
        }
        if (d != ARCHIVE_EOF) refuse(archiveError(in.get(), name));
        // A sparse file's tail of zeros has no block of its own.
        if (::ftruncate(out.fd, archive_entry_size(entry)) != 0 || ::fsync(out.fd) != 0)
            refuse("无法写入：" + name + "：" + std::strerror(errno));
    }
    // Anything but a clean end of archive is refused, even a libarchive warning, since the loop
    // goes on only for ARCHIVE_OK.
    if (r != ARCHIVE_EOF) refuse(archiveError(in.get(), "安装包已损坏"));
}

}  // namespace

fs::path installPackage(const fs::path& package, const fs::path& root, const std::string& version) {
    if (version.empty() || version.find_first_not_of("0123456789.") != std::string::npos) refuse("版本号不正确");
    // weakly_canonical accepts a root that does not exist yet; the next line creates it.
    const fs::path versions = fs::weakly_canonical(root) / "versions";
    fs::create_directories(versions);
    // Staging lies inside `versions` so that the later rename stays within one directory and needs
    // no copying.
    const fs::path staging = versions / ("." + version + ".partial-" + randomSuffix());
    fs::create_directory(staging);
    std::error_code ec;
    try {
        unpack(package, staging);
        const fs::path program = staging / kProgramInTree;
        struct stat st {};
        // lstat looks at the entry itself, so a link in the program's place would not pass as a
        // regular file.
        if (lstat(program.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !(st.st_mode & S_IXUSR))
            refuse(std::string("包内没有可执行的 ") + kProgramInTree);
        {
            // Written last and synced before the rename, so the stamp is already there when the
            // folder gets its final name. O_EXCL makes a package that brings its own stamp file
            // fail. The block closes the descriptor before the folder moves.
            Fd stamp(::open((staging / kInstalledStamp).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                            0644));
            const std::string text = "version:" + version + "\n";
            if (stamp.fd < 0 || ::write(stamp.fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
                ::fsync(stamp.fd) != 0)
                refuse(std::string("无法写入 ") + kInstalledStamp);
        }
        const fs::path target = versions / version;
        // rename cannot replace a folder that has content, so an earlier install of this version
        // has to go first. A removal error is ignored here, because anything left inside makes the
        // rename throw.
        fs::remove_all(target, ec);
        fs::rename(staging, target);
        // The switch is one rename of a fresh link over the old one.
        const fs::path link = versions.parent_path() / ("current.new-" + randomSuffix());
        // The link target is relative, such as "versions/1.2", so it stays valid if the whole root
        // is moved.
        fs::create_directory_symlink(fs::path("versions") / version, link);
        fs::rename(link, versions.parent_path() / "current");
        return versions.parent_path() / "current" / kProgramInTree;
    } catch (...) {
        // The overload with `ec` does not throw, so a failed cleanup cannot replace the original
        // error. After the rename the staging path no longer exists and this does nothing.
        fs::remove_all(staging, ec);
        throw;
    }
}

pid_t startDetached(const fs::path& program, const std::vector<std::string>& args) {
    std::vector<std::string> argv{program.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> ptrs;
    // The pointers lead into the strings of `argv`, which must not change until the spawn is done.
    // The program's path is argv[0], and the null after the loop ends the list.
    for (auto& a : argv) ptrs.push_back(a.data());
    ptrs.push_back(nullptr);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    // posix_spawn returns the error number instead of setting errno, so `err` is what gets
    // reported. The path is used as given, without a PATH search.
    int err = posix_spawn(&pid, program.c_str(), nullptr, &attr, ptrs.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (err != 0) throw std::runtime_error("新版本无法启动：" + std::string(strerror(err)));
    return pid;
}

}  // namespace aq
