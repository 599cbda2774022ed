#include "app/update_install.h"

#include <archive.h>
#include <archive_entry.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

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

std::string randomSuffix() {
    std::random_device rd;
    return std::to_string(rd()) + std::to_string(rd());
}

[[noreturn]] void refuse(const std::string& why) { throw std::runtime_error("升级包无法安装：" + why); }

void unpack(const fs::path& package, const fs::path& into) {
    ArchiveReader in(archive_read_new(), archive_read_free);
    ArchiveReader out(archive_write_disk_new(), archive_write_free);
    archive_read_support_format_tar(in.get());
    archive_read_support_format_gnutar(in.get());
    archive_read_support_filter_gzip(in.get());
    archive_read_support_filter_xz(in.get());
    archive_read_support_filter_zstd(in.get());
    // Paths are checked here and made absolute under `into`, so libarchive's own
    // absolute-path refusal cannot be used; its symlink check would also refuse
    // an install root reached through a link of the user's.
    archive_write_disk_set_options(out.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM |
                                                  ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_NO_OVERWRITE);
    if (archive_read_open_filename(in.get(), package.c_str(), 1 << 16) != ARCHIVE_OK)
        refuse(archive_error_string(in.get()) ? archive_error_string(in.get()) : "不是可识别的安装包");
    // Nothing is written through a link of the archive: with that, a link's
    // target can be judged by its text alone.
    std::vector<fs::path> links;
    auto throughLink = [&links](const fs::path& p) {
        for (const auto& l : links) {
            auto [a, b] = std::mismatch(l.begin(), l.end(), p.begin(), p.end());
            if (a == l.end() && b != p.end()) return true;
        }
        return false;
    };
    auto leavesTree = [](const fs::path& p) { return p.empty() || p.is_absolute() || *p.begin() == ".."; };
    archive_entry* entry = nullptr;
    int r;
    while ((r = archive_read_next_header(in.get(), &entry)) == ARCHIVE_OK) {
        std::string name = archive_entry_pathname(entry) ? archive_entry_pathname(entry) : "";
        const fs::path rel = fs::path(name).lexically_normal();
        if (name.empty() || name[0] == '/') refuse("包内路径不正确：" + name);
        for (auto& part : fs::path(name))
            if (part == "..") refuse("包内路径不正确：" + name);
        if (throughLink(rel)) refuse("包内路径经过链接：" + name);
        auto type = archive_entry_filetype(entry);
        if (type != AE_IFREG && type != AE_IFDIR && type != AE_IFLNK) refuse("包内含有特殊文件：" + name);
        if (type == AE_IFLNK) {
            const char* target = archive_entry_symlink(entry);
            fs::path t = target ? target : "";
            if (t.empty() || t.is_absolute() || leavesTree((rel.parent_path() / t).lexically_normal()))
                refuse("包内链接指向包外：" + name);
            links.push_back(rel);
        }
        // Hard links of the archive point into it; libarchive resolves them under `into`.
        archive_entry_set_pathname(entry, (into / name).c_str());
        if (const char* hard = archive_entry_hardlink(entry)) {
            fs::path h = fs::path(hard).lexically_normal();
            if (leavesTree(h) || throughLink(h)) refuse("包内链接指向包外：" + name);
            archive_entry_set_hardlink(entry, (into / h).c_str());
        }
        archive_entry_set_perm(entry, archive_entry_perm(entry) & 0755);
        if (archive_write_header(out.get(), entry) != ARCHIVE_OK)
            refuse(archive_error_string(out.get()) ? archive_error_string(out.get()) : name);
        const void* buf;
        size_t size;
        la_int64_t offset;
        int d;
        while ((d = archive_read_data_block(in.get(), &buf, &size, &offset)) == ARCHIVE_OK)
            if (archive_write_data_block(out.get(), buf, size, offset) != ARCHIVE_OK)
                refuse(archive_error_string(out.get()) ? archive_error_string(out.get()) : name);
        if (d != ARCHIVE_EOF) refuse(archive_error_string(in.get()) ? archive_error_string(in.get()) : name);
        if (archive_write_finish_entry(out.get()) != ARCHIVE_OK)
            refuse(archive_error_string(out.get()) ? archive_error_string(out.get()) : name);
    }
    if (r != ARCHIVE_EOF) refuse(archive_error_string(in.get()) ? archive_error_string(in.get()) : "安装包已损坏");
}

}  // namespace

fs::path installPackage(const fs::path& package, const fs::path& root, const std::string& version) {
    if (version.empty() || version.find_first_not_of("0123456789.") != std::string::npos)
        refuse("版本号不正确");
    const fs::path versions = fs::weakly_canonical(root) / "versions";
    fs::create_directories(versions);
    const fs::path staging = versions / ("." + version + ".partial-" + randomSuffix());
    fs::create_directory(staging);
    std::error_code ec;
    try {
        unpack(package, staging);
        const fs::path program = staging / kProgramInTree;
        struct stat st {};
        if (lstat(program.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !(st.st_mode & S_IXUSR))
            refuse(std::string("包内没有可执行的 ") + kProgramInTree);
        const fs::path target = versions / version;
        fs::remove_all(target, ec);
        fs::rename(staging, target);
        // The switch is one rename of a fresh link over the old one.
        const fs::path link = versions.parent_path() / ("current.new-" + randomSuffix());
        fs::create_directory_symlink(fs::path("versions") / version, link);
        fs::rename(link, versions.parent_path() / "current");
        return versions.parent_path() / "current" / kProgramInTree;
    } catch (...) {
        fs::remove_all(staging, ec);
        throw;
    }
}

pid_t startDetached(const fs::path& program, const std::vector<std::string>& args) {
    std::vector<std::string> argv{program.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> ptrs;
    for (auto& a : argv) ptrs.push_back(a.data());
    ptrs.push_back(nullptr);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    int err = posix_spawn(&pid, program.c_str(), nullptr, &attr, ptrs.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (err != 0) throw std::runtime_error("新版本无法启动：" + std::string(strerror(err)));
    return pid;
}

}  // namespace aq
