// The installed program as the README starts it: a child process with the
// project's data folder, a fresh database and a free port.
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "harness.h"
#include "pg_cluster.h"

namespace aq::gw::test {
namespace {

// Binding to port 0 makes the kernel pick a free port, and getsockname reads back which one. The
// socket is closed before returning so that the child can bind the number itself.
int freePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

// Stops and reaps the child when the test leaves its scope, including an early return from a
// failed ASSERT. The check on pid matters because kill with -1 would signal every process the user
// may signal, which is also what a failed fork would leave here.
struct Child {
    pid_t pid = -1;
    ~Child() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            int st = 0;
            ::waitpid(pid, &st, 0);
        }
    }
};

// args is taken by value because argv only points into its strings, which must stay alive until
// execv. If execv fails, _exit ends the copy at once, without running the test program's exit
// handlers or flushing its buffers a second time.
pid_t spawn(std::vector<std::string> args) {
    pid_t pid = ::fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

// Gives the exit status, 127 when the program could not be executed, or -1 when a signal ended it.
int runToEnd(std::vector<std::string> args) {
    int st = 0;
    ::waitpid(spawn(std::move(args)), &st, 0);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

TEST(GatewayExecutable, ServesTheProjectDataAndStaffCanReply) {
    auto dir = makeTempDir("exe");
    const std::string db = freshStore(dir);
    const int port = freePort();
    Child child;
    child.pid = spawn({AQ_GATEWAY_BIN, "--listen", "127.0.0.1:" + std::to_string(port), "--db", db, "--outbox",
                       (dir / "outbox.log").string(), "--quiet"});
    httplib::Client cli("127.0.0.1", port);
    httplib::Result res{nullptr, httplib::Error::Unknown};
    // Retries until the child listens, up to 200 times with 50 ms between tries, about ten
    // seconds. Any HTTP reply ends the loop; its contents are checked afterwards.
    for (int i = 0; i < 200 && !res; ++i) {
        res = cli.Post(
            "/apis/api_gateway.php",
            "act=getWebData&paramstr=" + httplib::detail::encode_query_param(R"([{"type":"datebase","param":"pipe"}])"),
            "application/x-www-form-urlencoded");
        if (!res) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(res) << "the service did not start";
    Json r = Json::parse(res->body);
    ASSERT_EQ(r["code"], 0) << res->body.substr(0, 200);
    EXPECT_TRUE(r["data"]["datebase_pipe"].is_array());
    // The harness's sample data has only two pipe rows, so more than ten shows that the project's
    // own data was loaded.
    EXPECT_GT(r["data"]["datebase_pipe"].size(), 10u);
    // No --dev: the test endpoints are not there.
    EXPECT_EQ(cli.Get("/dev/sms?phone=13800000000")->status, 404);
    EXPECT_EQ(cli.Get("/dev/captcha")->status, 404);

    // A user with an open order, written straight through the store.
    {
        // The scope closes this second Service before the staff commands open the same database in
        // processes of their own.
        Config c;
        c.db = db;
        c.outbox = dir / "outbox.log";
        Service svc(c);
        svc.db.exec(
            "INSERT INTO users(id, phone, pass_hash, nick, invite_code, created_at) "
            "VALUES(7, '13800000007', 'x', '用户0007', 'ABCDEFGH', 0);"
            "INSERT INTO work_orders(id, user_id, title, type, created_at) VALUES(3, 7, '标题', '其他', 0);"
            "INSERT INTO work_messages(order_id, sender, content, created_at) VALUES(3, 'user', '问题', 0);");
    }
    EXPECT_EQ(runToEnd({AQ_GATEWAY_BIN, "--db", db, "staff", "reply", "3", "第一行\n第二行"}), 0);
    // Order 99 does not exist, and the command must report that through its exit status.
    EXPECT_EQ(runToEnd({AQ_GATEWAY_BIN, "--db", db, "staff", "reply", "99", "x"}), 1);
    EXPECT_EQ(runToEnd({AQ_GATEWAY_BIN, "--db", db, "staff", "list"}), 0);
    {
        Config c;
        c.db = db;
        c.outbox = dir / "outbox.log";
        Service svc(c);
        auto st = svc.db.prepare("SELECT content FROM work_messages WHERE sender='admin'");
        ASSERT_TRUE(st.step());
        // The line feed given on the command line is stored as <BR>.
        EXPECT_EQ(st.text(0), "第一行<BR>第二行");
    }
    std::filesystem::remove_all(dir);
}

TEST(GatewayExecutable, RefusesABadListenAddress) {
    auto dir = makeTempDir("exe-bad");
    // runToEnd waits without a time limit, so the program has to give up by itself on the bad
    // address.
    EXPECT_NE(runToEnd({AQ_GATEWAY_BIN, "--listen", "nonsense", "--db", (dir / "x.db").string()}), 0);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace aq::gw::test
