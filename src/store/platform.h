#pragma once
// What the program asks of the operating system outside the window: the
// user's data folder, the system's name, whether a network is up, and files
// only the user may read. Each system has one implementation file
// (platform_linux.cpp here); nothing else includes a system header for these.
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace aq {

// $XDG_DATA_HOME/aqualith, else ~/.local/share/aqualith. Throws
// std::runtime_error when the user's home is unknown.
std::filesystem::path dataDir();

// The running system's name and architecture, as the service is told them.
std::string osName();

// Some interface other than loopback is up and running.
bool anyNetworkInterfaceUp();

// Created with its parents when missing, and entered by the user alone (an
// existing folder open to others is tightened).
std::error_code makeUserOnlyFolder(const std::filesystem::path& folder);

// Readable by the user alone whatever the umask: created empty when missing
// (`create`), tightened when it already is a regular file. Quietly does
// nothing otherwise: whoever opens it next reports why.
void makeUserOnlyFile(const std::filesystem::path& file, bool create = true);

// Writes a new file only the user may read (a file or link of that name makes
// it fail), whole and, with `flush`, on the disk. On failure nothing is left
// behind, and `created` tells whether the file could be made at all.
struct UserOnlyWrite {
    std::error_code error;
    bool created = false;
    explicit operator bool() const { return !error; }
};
UserOnlyWrite writeUserOnlyFile(const std::filesystem::path& file, std::string_view bytes, bool flush = true);

}  // namespace aq
