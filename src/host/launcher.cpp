#include "host/launcher.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "app/update_install.h"
#include "app/versions.h"

namespace aq {

namespace fs = std::filesystem;

namespace {

volatile sig_atomic_t gChild = 0;

void forward(int sig) {
    if (gChild > 0) ::kill(static_cast<pid_t>(gChild), sig);
}

bool isVersion(const std::string& v) {
    try {
        compareVersions(v, "0");
        return true;
    } catch (const std::invalid_argument&) {
        return false;
    }
}

bool executable(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
}

bool stampedFor(const fs::path& folder, const std::string& version) {
    std::ifstream in(folder / kInstalledStamp);
    std::string line;
    return in && std::getline(in, line) && line == "version:" + version;
}

int statusOf(int wait) {
    if (WIFEXITED(wait)) return WEXITSTATUS(wait);
    if (WIFSIGNALED(wait)) return 128 + WTERMSIG(wait);
    return 1;
}

int waitFor(pid_t pid) {
    int wait = 0;
    while (::waitpid(pid, &wait, 0) < 0)
        if (errno != EINTR) return 1;
    return statusOf(wait);
}

enum class Outcome { Started, Ended };

// Starts one candidate; Started once it said so (or kept running), Ended with
// its status when it ended first.
Outcome start(const LaunchCandidate& c, const LaunchOptions& o, pid_t& pid, int& status) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::close(fds[0]);
        int w = ::fcntl(fds[1], F_DUPFD, 3);  // without close-on-exec
        ::setenv(kLaunchFdVariable, std::to_string(w).c_str(), 1);
        std::vector<std::string> argv{c.program.string()};
        argv.insert(argv.end(), o.args.begin(), o.args.end());
        std::vector<char*> ptrs;
        for (auto& a : argv) ptrs.push_back(a.data());
        ptrs.push_back(nullptr);
        ::execv(c.program.c_str(), ptrs.data());
        ::_exit(127);
    }
    gChild = pid;
    ::close(fds[1]);
    pollfd p{fds[0], POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + o.startWait;
    Outcome out = Outcome::Started;
    while (true) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;  // running quietly: started
        int r = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) continue;
        char byte;
        ssize_t n = ::read(fds[0], &byte, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n == 1) break;  // it said so
        // The pipe closed without a word: ended, or closed its descriptors.
        int wait = 0;
        pid_t done = ::waitpid(pid, &wait, WNOHANG);
        if (done == 0) {
            // Give an exit in progress a moment before calling it running.
            ::usleep(100000);
            done = ::waitpid(pid, &wait, WNOHANG);
        }
        if (done == pid) {
            status = statusOf(wait);
            out = Outcome::Ended;
        }
        break;
    }
    ::close(fds[0]);
    return out;
}

}  // namespace

fs::path defaultInstallRoot() {
    const char* env = std::getenv("AQUALITH_INSTALL_DIR");
    if (env && *env == '/') return env;
    const char* home = std::getenv("HOME");
    return fs::path(home && *home ? home : "/") / ".local" / "lib" / "aqualith";
}

std::vector<LaunchCandidate> launchCandidates(const fs::path& root, const LaunchCandidate& base) {
    std::vector<LaunchCandidate> out;
    std::error_code ec;
    for (fs::directory_iterator it(root / "versions", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!isVersion(name) || !it->is_directory(ec)) continue;
        if (!stampedFor(it->path(), name) || !executable(it->path() / kProgramInTree)) continue;
        out.push_back({name, it->path() / kProgramInTree});
    }
    if (!base.program.empty()) out.push_back(base);
    std::stable_sort(out.begin(), out.end(), [&base](const LaunchCandidate& a, const LaunchCandidate& b) {
        int c = compareVersions(a.version, b.version);
        if (c != 0) return c > 0;
        return a.program == base.program && b.program != base.program;
    });
    return out;
}

int launchNewest(const std::vector<LaunchCandidate>& candidates, const LaunchOptions& options) {
    struct sigaction sa {};
    sa.sa_handler = forward;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(sig, &sa, nullptr);
    int status = 127;
    for (const auto& c : candidates) {
        pid_t pid = 0;
        if (start(c, options, pid, status) == Outcome::Started) {
            status = waitFor(pid);
            gChild = 0;
            return status;
        }
        gChild = 0;
        // Ending well before starting (--help) is no failure.
        if (status == 0) return 0;
        if (options.failed) options.failed(c, status);
    }
    return status;
}

void signalStarted() {
    const char* v = std::getenv(kLaunchFdVariable);
    if (!v) return;
    char* end = nullptr;
    long fd = std::strtol(v, &end, 10);
    ::unsetenv(kLaunchFdVariable);
    if (!end || *end || fd < 3) return;
    const char byte = '1';
    [[maybe_unused]] ssize_t n = ::write(static_cast<int>(fd), &byte, 1);
    ::close(static_cast<int>(fd));
}

}  // namespace aq
