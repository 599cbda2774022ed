#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <poll.h>
#include <random>
#include <sqlite3.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "durability_ops.h"
#include "integrity.h"
#include "store/local_store.h"
#include "temp_dir.h"

namespace aq {
namespace {

using test::integrityCheck;

using namespace std::chrono_literals;

struct Child {
    pid_t pid = -1;
    int out = -1;
};

// posix_spawn rather than a bare fork: the sanitizer runtime makes copying
// this process's page tables two hundred times a noticeable cost.
Child spawnWriter(const std::filesystem::path& db, std::int64_t start) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    std::string from = std::to_string(start);
    std::string path = AQ_STORE_WRITER;
    std::string dbPath = db.string();
    char* argv[] = {path.data(), dbPath.data(), from.data(), nullptr};
    pid_t pid = -1;
    int rc = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        throw std::runtime_error("cannot start the writer: " + std::string(std::strerror(rc)));
    }
    return {pid, fds[0]};
}

// Appends the numbers of the complete lines read so far; keeps a partial line.
void readReports(int fd, std::string& pending, std::vector<std::int64_t>& done, bool untilEof) {
    char buf[4096];
    for (;;) {
        if (!untilEof) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 0) <= 0) return;
        }
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        pending.append(buf, static_cast<size_t>(n));
        size_t nl;
        while ((nl = pending.find('\n')) != std::string::npos) {
            done.push_back(std::stoll(pending.substr(0, nl)));
            pending.erase(0, nl + 1);
        }
    }
}

bool waitForFirstReport(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 10000) > 0;
}

// A writer is killed at random moments; every write it reported as done must
// be there afterwards, whole, and the database must stay sound.
// Memory-backed when the system has it: a killed process loses no page cache,
// so the disk's flush speed says nothing here and would only slow the test.
std::filesystem::path scratchBase() {
    if (::access("/dev/shm", W_OK) == 0) return "/dev/shm";
    return std::filesystem::temp_directory_path();
}

TEST(StoreDurability, SurvivesKillsAtRandomMoments) {
    test::TempDir dir(scratchBase());
    const auto db = dir.db();
    unsigned seed = std::random_device{}();
    if (const char* s = std::getenv("AQ_DURABILITY_SEED")) seed = static_cast<unsigned>(std::atol(s));
    SCOPED_TRACE("AQ_DURABILITY_SEED=" + std::to_string(seed));
    std::mt19937 rng(seed);

    std::map<std::string, std::int64_t> lastDone;  // key → last reported operation
    std::int64_t next = 0;
    std::int64_t totalReported = 0;
    int killedMidRun = 0;
    const int kKills = 200;

    for (int round = 0; round < kKills; ++round) {
        Child child = spawnWriter(db, next);
        std::string pending;
        std::vector<std::int64_t> done;
        // Mostly kill while writing; every fifth time anywhere from start-up on.
        if (round % 5 != 0) {
            ASSERT_TRUE(waitForFirstReport(child.out)) << "writer never wrote";
            std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 30000)(rng)));
        } else {
            std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 60000)(rng)));
        }
        readReports(child.out, pending, done, false);
        ASSERT_EQ(::kill(child.pid, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child.pid, &status, 0), child.pid);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "writer ended by itself: " << status;
        readReports(child.out, pending, done, true);
        ::close(child.out);
        if (!done.empty()) ++killedMidRun;

        for (std::int64_t i : done) {
            ASSERT_EQ(i, next) << "reports out of order";
            lastDone[test::opKey(i)] = i;
            ++next;
        }
        totalReported += static_cast<std::int64_t>(done.size());

        if (!std::filesystem::exists(db)) {
            ASSERT_TRUE(lastDone.empty()) << "round " << round << ": the database vanished";
            continue;  // killed before it created the file
        }
        ASSERT_EQ(integrityCheck(db), "ok") << "round " << round;
        LocalStore store(db);
        // The operation after the last reported one may have committed unreported.
        const std::int64_t inFlight = next;
        for (const auto& [key, i] : lastDone) {
            std::string value = store.get(key);
            bool ok =
                value == test::opExpected(i) || (test::opKey(inFlight) == key && value == test::opExpected(inFlight));
            ASSERT_TRUE(ok) << "round " << round << ": " << key << " lost operation " << i << ", holds "
                            << value.substr(0, 20);
        }
    }
    RecordProperty("reported_writes", static_cast<int>(totalReported));
    std::cout << "durability: " << kKills << " kills, " << killedMidRun << " after writes had begun, " << totalReported
              << " reported writes verified\n";
    EXPECT_GT(killedMidRun, kKills / 2);
}

}  // namespace
}  // namespace aq
