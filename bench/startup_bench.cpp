// Time from process start to the page's first call into the bridge: the
// real `aqualith` beside a blank page in a bare WebKitGTK window. Needs a
// display: run under xvfb-run.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace {

// Starts the program, waits for `marker` on its standard error, then ends it.
double secondsUntilMarker(const std::string& program, const std::string& marker) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) != 0)
        throw std::runtime_error("cannot start " + program);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string seen;
    char buf[4096];
    double seconds = -1;
    while (true) {
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        seen.append(buf, static_cast<size_t>(n));
        if (seen.find(marker) != std::string::npos) {
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            break;
        }
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    close(fds[0]);
    if (seconds < 0) throw std::runtime_error(program + " ended without its first bridge call:\n" + seen);
    return seconds;
}

std::string binDir() {
    return std::filesystem::canonical("/proc/self/exe").parent_path().string();
}

void run(benchmark::State& state, const std::string& program, const std::string& marker) {
    try {
        for (auto _ : state) state.SetIterationTime(secondsUntilMarker(program, marker));
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

void BM_AqualithFirstBridgeCall(benchmark::State& state) {
    run(state, binDir() + "/aqualith", "aqualith: first bridge call");
}

void BM_BlankWebKitFirstCall(benchmark::State& state) {
    run(state, binDir() + "/aq_startup_blank", "blank: first bridge call");
}

BENCHMARK(BM_AqualithFirstBridgeCall)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_BlankWebKitFirstCall)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "no display: run under xvfb-run -a\n");
        return 1;
    }
    // Both programs start alike: same display, same GPU-less paths, a data folder of their own.
    setenv("AQUALITH_STARTUP_TRACE", "1", 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
    setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);
    auto data = std::filesystem::temp_directory_path() / ("aq_startup_bench_" + std::to_string(getpid()));
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(data);
    return 0;
}
