#pragma once
// The real aqualith-gateway, started on a free loopback port with a fresh
// database, and stopped with SIGTERM when the object goes away.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace aq::test {

class GatewayProcess {
public:
    GatewayProcess(const std::filesystem::path& binary, const std::filesystem::path& dataDir,
                   const std::filesystem::path& workDir, const std::vector<std::string>& extraArgs = {},
                   const std::string& listen = "127.0.0.1:0") {
        int out[2];
        if (::pipe(out) != 0) throw std::runtime_error("pipe");
        std::vector<std::string> args = {binary.string(),
                                         "--listen",
                                         listen,
                                         "--db",
                                         (workDir / "service.db").string(),
                                         "--data",
                                         dataDir.string(),
                                         "--outbox",
                                         (workDir / "outbox.txt").string(),
                                         "--dev",
                                         "--quiet"};
        args.insert(args.end(), extraArgs.begin(), extraArgs.end());
        pid_ = ::fork();
        if (pid_ < 0) throw std::runtime_error("fork");
        if (pid_ == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::close(out[0]);
            ::close(out[1]);
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        fd_ = out[0];
        url_ = readBaseUrl();
    }
    ~GatewayProcess() { stop(); }
    GatewayProcess(const GatewayProcess&) = delete;
    GatewayProcess& operator=(const GatewayProcess&) = delete;

    void stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
        }
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

    const std::string& url() const { return url_; }

private:
    // "aqualith-gateway listening on http://127.0.0.1:PORT (...)"
    std::string readBaseUrl() {
        std::string line;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (line.find('\n') == std::string::npos) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd p{fd_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                throw std::runtime_error("the gateway did not start");
            char buf[256];
            ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n <= 0) throw std::runtime_error("the gateway exited: " + line);
            line.append(buf, static_cast<std::size_t>(n));
        }
        auto start = line.find("http://");
        if (start == std::string::npos) throw std::runtime_error("unexpected gateway output: " + line);
        auto end = line.find_first_of(" \n", start);
        return line.substr(start, end - start);
    }

    pid_t pid_ = -1;
    int fd_ = -1;
    std::string url_;
};

}  // namespace aq::test
