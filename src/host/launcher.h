#pragma once
// The installed launcher: starts the newest installed version whose package
// verified, and falls back to the next one when a version fails to start.
// The program tells it that it has started through the pipe named by
// AQUALITH_LAUNCH_FD (signalStarted); a program that ends before that with a
// failure status has failed to start.
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace aq {

inline constexpr const char* kLaunchFdVariable = "AQUALITH_LAUNCH_FD";

struct LaunchCandidate {
    std::string version;
    std::filesystem::path program;
};

// $AQUALITH_INSTALL_DIR when absolute, else ~/.local/lib/aqualith.
std::filesystem::path defaultInstallRoot();

// The versions under <root>/versions that were installed whole (the stamp
// naming the folder's version) with an executable program, and `base` (the
// program next to the launcher), newest first; `base` goes first among equals.
std::vector<LaunchCandidate> launchCandidates(const std::filesystem::path& root, const LaunchCandidate& base);

struct LaunchOptions {
    std::vector<std::string> args;
    // A program still running this long without a word counts as started.
    std::chrono::milliseconds startWait{30000};
    // Told of each candidate that failed to start, with its exit status.
    std::function<void(const LaunchCandidate&, int status)> failed;
};

// Starts the candidates in turn until one starts, waits for it and returns
// its exit status (128 + signal when killed). When none starts, the last
// one's status.
int launchNewest(const std::vector<LaunchCandidate>& candidates, const LaunchOptions& options);

// Called by the program once it is up: tells a waiting launcher, if any.
void signalStarted();

}  // namespace aq
