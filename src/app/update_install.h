#pragma once
// The platform's installer step for a package that has passed verification.
//
// On the Linux desktop a package is a tar archive (gzip, xz or zstd) of the
// program's install tree holding at least `bin/aqualith`. It is unpacked into
// <root>/versions/<version>, <root>/current is switched to it in one rename,
// and the new program is started from there. A Windows build puts its
// installer's passive run behind the same two functions.
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace aq {

inline constexpr const char* kProgramInTree = "bin/aqualith";
// Written into a version folder once its package has been verified and
// unpacked whole ("version:<version>"); the launcher starts no folder without it.
inline constexpr const char* kInstalledStamp = ".aqualith-installed";

// Unpacks and makes current; returns the program to start. Entries that would
// land outside the version folder (absolute paths, "..", links leading out),
// devices and a tree without the program are refused with std::runtime_error,
// and nothing of the running install changes then.
std::filesystem::path installPackage(const std::filesystem::path& package, const std::filesystem::path& root,
                                     const std::string& version);

// Starts `program` with `args` in a session of its own, so it outlives this
// process. Returns its process id; throws std::runtime_error when it cannot start.
pid_t startDetached(const std::filesystem::path& program, const std::vector<std::string>& args);

}  // namespace aq
