// Time from process start to the page's first call into the bridge and to
// the first frame with the login form ready: the real `aqualith`, with its
// packed page and with the same page from its modules (modules.html), beside
// a blank page in a bare WebKitGTK window of the same size. Each iteration
// counts to the first frame; the first call is the counter `first_call_ms`.
// Needs a display: run under xvfb-run.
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

struct Times {
    double firstCall = -1;
    double firstPaint = -1;
};

// Starts the program, waits for both markers on its standard error (the call
// comes first), then ends it.
Times untilMarkers(const std::string& program, const std::string& name) {
    const std::string callMarker = name + ": first bridge call", paintMarker = name + ": first paint";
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
    Times t;
    while (t.firstPaint < 0) {
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        seen.append(buf, static_cast<size_t>(n));
        double now = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (t.firstCall < 0 && seen.find(callMarker) != std::string::npos) t.firstCall = now;
        if (t.firstCall >= 0 && seen.find(paintMarker) != std::string::npos) t.firstPaint = now;
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    close(fds[0]);
    if (t.firstPaint < 0) throw std::runtime_error(program + " ended before its first paint:\n" + seen);
    return t;
}

std::string binDir() { return std::filesystem::canonical("/proc/self/exe").parent_path().string(); }

// `page`: the start page in the asset map, empty for the program's own.
void run(benchmark::State& state, const std::string& program, const std::string& name, const char* page = nullptr) {
    if (page) setenv("AQUALITH_START_PAGE", page, 1);
    try {
        double calls = 0;
        for (auto _ : state) {
            Times t = untilMarkers(program, name);
            calls += t.firstCall;
            state.SetIterationTime(t.firstPaint);
        }
        state.counters["first_call_ms"] = benchmark::Counter(calls * 1e3 / static_cast<double>(state.iterations()));
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
    unsetenv("AQUALITH_START_PAGE");
}

void BM_AqualithPacked(benchmark::State& state) { run(state, binDir() + "/aqualith", "aqualith"); }

void BM_AqualithModules(benchmark::State& state) { run(state, binDir() + "/aqualith", "aqualith", "modules.html"); }

void BM_BlankWebKit(benchmark::State& state) { run(state, binDir() + "/aq_startup_blank", "blank"); }

BENCHMARK(BM_AqualithPacked)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_AqualithModules)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_BlankWebKit)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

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
