// The installed launcher with real programs (small shell scripts standing in
// for versions) in a real install folder.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>

#include "app/update_install.h"
#include "host/launcher.h"

namespace aq {
namespace {

namespace fs = std::filesystem;

struct LauncherTest : ::testing::Test {
    fs::path dir;
    fs::path root, log;
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "aq-launch-XXXXXX").string();
        ASSERT_TRUE(::mkdtemp(pattern.data()));
        dir = pattern;
        root = dir / "install";
        log = dir / "log";
        ::setenv("LAUNCH_LOG", log.c_str(), 1);
    }
    void TearDown() override { fs::remove_all(dir); }

    static void writeScript(const fs::path& p, const std::string& body) {
        fs::create_directories(p.parent_path());
        std::ofstream(p) << "#!/bin/sh\necho \"$0 $*\" >> \"$LAUNCH_LOG\"\n" << body;
        ::chmod(p.c_str(), 0755);
    }
    // Says it started, then ends with `status`.
    static std::string good(int status) {
        return "printf 1 >&\"$AQUALITH_LAUNCH_FD\"\nexit " + std::to_string(status) + "\n";
    }
    static std::string broken() { return "echo 'cannot open display' >&2\nexit 1\n"; }

    // A version folder as the installer leaves it.
    fs::path install(const std::string& version, const std::string& body, bool stamped = true) {
        const fs::path folder = root / "versions" / version;
        writeScript(folder / kProgramInTree, body);
        if (stamped) std::ofstream(folder / kInstalledStamp) << "version:" << version << "\n";
        return folder / kProgramInTree;
    }

    std::string ran() const {
        std::ifstream in(log);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(LauncherTest, ChoosesTheNewestVerifiedVersionAndFallsBackWhenItFailsToStart) {
    const fs::path base = dir / "build" / "aqualith";
    writeScript(base, good(0));
    install("1.4.0", good(7));
    const fs::path broken150 = install("1.5.0", broken());
    install("1.6.0", good(0), /*stamped=*/false);  // never finished installing
    install("1.7.0", "exit 0\n");
    ::chmod((root / "versions/1.7.0" / kProgramInTree).c_str(), 0644);  // not executable
    install(".1.8.0.partial-123", good(0));
    std::ofstream(root / "versions/1.9.0") << "a file, not a folder";

    const auto candidates = launchCandidates(root, {"1.3.4", base});
    std::vector<std::string> order;
    for (const auto& c : candidates) order.push_back(c.version);
    EXPECT_EQ(order, (std::vector<std::string>{"1.5.0", "1.4.0", "1.3.4"}));

    LaunchOptions o;
    o.args = {"--serve", "--port", "0"};
    std::vector<std::pair<fs::path, int>> failed;
    o.failed = [&](const LaunchCandidate& c, int status) { failed.emplace_back(c.program, status); };
    // 1.5.0 fails to start, 1.4.0 starts and its own exit status is the launcher's.
    EXPECT_EQ(launchNewest(candidates, o), 7);
    EXPECT_EQ(failed, (std::vector<std::pair<fs::path, int>>{{broken150, 1}}));
    EXPECT_EQ(ran(), broken150.string() + " --serve --port 0\n" + (root / "versions/1.4.0" / kProgramInTree).string() +
                         " --serve --port 0\n");
}

TEST_F(LauncherTest, TheProgramBesideItWhenNothingNewerIsInstalledOrNothingStarts) {
    const fs::path base = dir / "build" / "aqualith";
    writeScript(base, good(0));
    install("1.3.0", good(5));  // older than the build: never chosen first
    auto first = launchCandidates(root, {"1.3.4", base});
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].program, base);
    EXPECT_EQ(launchNewest(first, {}), 0);

    // Every version broken: each is tried, newest first, and the last status comes back.
    fs::remove_all(root);
    writeScript(base, broken());
    install("1.4.0", "exit 3\n");
    std::vector<int> statuses;
    LaunchOptions o;
    o.failed = [&](const LaunchCandidate&, int status) { statuses.push_back(status); };
    EXPECT_EQ(launchNewest(launchCandidates(root, {"1.3.4", base}), o), 1);
    EXPECT_EQ(statuses, (std::vector<int>{3, 1}));

    // A program that ends well before saying it started (--help) is not a failure.
    writeScript(base, "exit 0\n");
    EXPECT_EQ(launchNewest({{"1.3.4", base}}, {}), 0);
    // One that keeps running without a word counts as started once the wait is over.
    writeScript(base, "sleep 0.5\nexit 4\n");
    LaunchOptions patient;
    patient.startWait = std::chrono::milliseconds(100);
    patient.failed = [&](const LaunchCandidate&, int) { ADD_FAILURE() << "counted as failed"; };
    EXPECT_EQ(launchNewest({{"1.3.4", base}}, patient), 4);
}

// The executable as the desktop entry runs it: the real program beside it is
// the fallback, and a stop signal reaches the program it started.
TEST_F(LauncherTest, InstalledLauncherFallsBackToTheRealProgram) {
    install("9.0.0", broken());
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::setenv("AQUALITH_INSTALL_DIR", root.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
        ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
        ::execl(AQ_TEST_LAUNCHER, AQ_TEST_LAUNCHER, "--serve", "--port", "0", nullptr);
        ::_exit(127);
    }
    ::close(out[1]);
    std::string line;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    EXPECT_TRUE(line.starts_with("http://127.0.0.1:")) << line;
    EXPECT_NE(ran().find("versions/9.0.0"), std::string::npos);  // tried first
    ::kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
}  // namespace aq
