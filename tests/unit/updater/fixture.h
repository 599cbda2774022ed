/*
 * A test makes a Folder first, writes packages into it with writeTarGz and signs them with a
 * SigningKey kept in the same place, so that one destructor clears everything away. Entry values
 * are written to the archive as given, without a check of names or link targets, which lets tests
 * build packages that an installer has to refuse. Keys and signatures leave as Base64 text. The
 * minisign program must be found on the PATH, and a failed run of it throws.
 */
#pragma once
// Shared pieces of the updater tests: temporary folders, keys and signatures
// made by the real minisign, and tar archives written with libarchive.
#include <archive.h>
#include <archive_entry.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace aq::test {

namespace fs = std::filesystem;

// Owns a new, uniquely named directory for the life of the object. Declare it before anything that
// uses its path, since its destructor deletes the whole tree.
struct Folder {
    fs::path path;
    Folder() {
        // mkdtemp writes the chosen name over the X characters, so it needs a writable string, and
        // the path is taken only afterwards.
        std::string pattern = (fs::temp_directory_path() / "aq-update-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path = pattern;
    }
    ~Folder() {
        // The error_code form keeps remove_all from throwing on a file system error; an exception
        // leaving a destructor would end the test program.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    // A copy would delete the directory while the other object still uses it.
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
};

// A file that cannot be opened gives an empty string, so a caller cannot tell a missing file from
// an empty one.
inline std::string readText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void writeText(const fs::path& p, const std::string& text) {
    // The temporary stream closes at the end of this statement, so the contents are written out
    // before the function returns. The parent folder must exist.
    std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

// Runs a program (no shell) and returns its exit status.
inline int run(std::vector<std::string> args) {
    pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        // The pointers refer to the strings in args, which stay alive in the child, and execvp
        // needs the closing null. If it fails, _exit(127) ends the child without running the exit
        // handlers or flushing the buffers it inherited from the test program.
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::freopen("/dev/null", "r", stdin);
        ::freopen("/dev/null", "w", stdout);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal gives -1, so a comparison with 0 catches that too.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string base64(const std::string& bytes) {
    static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    // Written as i + 2 < size because size - 2 would wrap round for inputs shorter than two bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        // The casts matter: where char is signed, a byte from 0x80 up would spread its sign bits
        // over the other two.
        unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 | (unsigned char)bytes[i + 2];
        out += abc[v >> 18 & 63];
        out += abc[v >> 12 & 63];
        out += abc[v >> 6 & 63];
        out += abc[v & 63];
    }
    // One byte is left. "A" is 0x41, so v is 0x410000, both six-bit groups are 16, and the result
    // is "QQ==".
    if (i + 1 == bytes.size()) {
        unsigned v = (unsigned char)bytes[i] << 16;
        out += abc[v >> 18 & 63];
        out += abc[v >> 12 & 63];
        out += "==";
    } else if (i + 2 == bytes.size()) {
        unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8;
        out += abc[v >> 18 & 63];
        out += abc[v >> 12 & 63];
        out += abc[v >> 6 & 63];
        out += '=';
    }
    return out;
}

// A minisign key pair without a password, made by minisign itself.
struct SigningKey {
    fs::path pub, sec;
    // The folder must exist. With -W there is no password prompt, which run could not answer
    // because it gives the child /dev/null as input; -f replaces an earlier pair of the same name.
    explicit SigningKey(const fs::path& dir, const std::string& name = "key") {
        pub = dir / (name + ".pub");
        sec = dir / (name + ".key");
        if (run({"minisign", "-G", "-W", "-f", "-p", pub.string(), "-s", sec.string()}) != 0)
            throw std::runtime_error("minisign -G failed");
    }
    // The updater setting: Base64 of the two-line key file.
    std::string setting() const { return base64(readText(pub)); }
    // The manifest's form: Base64 of the signature file.
    std::string sign(const fs::path& file, bool legacy = false, const std::string& comment = "release") const {
        // The signature is written beside the file and removed once read, so the test's folder
        // keeps only what the test put there.
        fs::path sig = file.string() + ".minisig";
        std::vector<std::string> args{"minisign",    "-S", "-s",         sec.string(), "-m",
                                      file.string(), "-x", sig.string(), "-t",         comment};
        if (legacy) args.push_back("-l");
        if (run(args) != 0) throw std::runtime_error("minisign -S failed");
        std::string text = readText(sig);
        fs::remove(sig);
        return base64(text);
    }
    // Signed for one release: the trusted comment names its version and file.
    std::string signRelease(const fs::path& file, const std::string& version, const std::string& name) const {
        return sign(file, false, "version:" + version + "\tfile:" + name);
    }
};

// One archive member. writeTarGz looks at hardlink, then symlink, then directory, and the first
// one set decides the type; with none set it is a regular file.
struct Entry {
    std::string name;
    std::string content;  // a regular file
    int mode = 0644;
    std::string symlink;   // set: a symbolic link to this
    std::string hardlink;  // set: a hard link to this entry
    bool directory = false;
};

inline Entry file(std::string name, std::string content, int mode = 0644) {
    Entry e;
    e.name = std::move(name);
    e.content = std::move(content);
    e.mode = mode;
    return e;
}
inline Entry dir(std::string name) {
    Entry e;
    e.name = std::move(name);
    e.directory = true;
    return e;
}
inline Entry link(std::string name, std::string target) {
    Entry e;
    e.name = std::move(name);
    e.symlink = std::move(target);
    return e;
}
inline Entry hardlink(std::string name, std::string target) {
    Entry e;
    e.name = std::move(name);
    e.hardlink = std::move(target);
    return e;
}

// A gzip-compressed tar archive of the entries, in order.
inline void writeTarGz(const fs::path& file, const std::vector<Entry>& entries) {
    archive* a = archive_write_new();
    archive_write_add_filter_gzip(a);
    archive_write_set_format_pax_restricted(a);
    if (archive_write_open_filename(a, file.c_str()) != ARCHIVE_OK) throw std::runtime_error("archive open");
    for (const auto& e : entries) {
        archive_entry* en = archive_entry_new();
        archive_entry_set_pathname(en, e.name.c_str());
        if (!e.hardlink.empty()) {
            archive_entry_set_filetype(en, AE_IFREG);
            archive_entry_set_hardlink(en, e.hardlink.c_str());
            archive_entry_set_perm(en, 0644);
            // A hard link carries no data of its own, only the name of the earlier entry.
            archive_entry_set_size(en, 0);
        } else if (!e.symlink.empty()) {
            archive_entry_set_filetype(en, AE_IFLNK);
            archive_entry_set_symlink(en, e.symlink.c_str());
            archive_entry_set_perm(en, 0777);
        } else if (e.directory) {
            archive_entry_set_filetype(en, AE_IFDIR);
            archive_entry_set_perm(en, 0755);
        } else {
            archive_entry_set_filetype(en, AE_IFREG);
            archive_entry_set_perm(en, e.mode);
            // The size belongs to the header, so it must be set before archive_write_header;
            // libarchive takes no more data than was announced.
            archive_entry_set_size(en, static_cast<la_int64_t>(e.content.size()));
        }
        archive_write_header(a, en);
        if (!e.content.empty()) archive_write_data(a, e.content.data(), e.content.size());
        archive_entry_free(en);
    }
    // Closing writes the end of the archive and flushes the compressor, so the file is complete
    // only after this call.
    archive_write_close(a);
    archive_write_free(a);
}

// A program tree whose bin/aqualith records that it ran, with its arguments.
inline std::vector<Entry> programTree(const std::string& version) {
    // The script writes one argument per line into a file beside bin, found from its own path. The
    // share folders have no entries of their own, so unpacking has to create missing parents.
    return {dir("bin"),
            file("bin/aqualith", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/../started\"\n", 0755),
            file("share/aqualith/VERSION", version + "\n")};
}

}  // namespace aq::test
