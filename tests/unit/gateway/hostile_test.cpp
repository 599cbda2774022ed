// The installed service under one hostile client at a time, on loopback. While
// each attack runs, an ordinary user elsewhere must get getWebData answered
// within a second and the service must not grow by more than its own budgets
// (64 MB of bodies in memory and one 64 MiB Argon2 run); afterwards it still
// answers and its database is intact.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>
#include <thread>

#include "gateway/crypto.h"
#include "harness.h"
#include "raw_socket.h"

namespace aq::gw::test {
namespace {

using Clock = std::chrono::steady_clock;
const char* const kProbeFrom = "127.0.0.2";  // the ordinary user
// Decoded, paramstr is [{"type":"datebase","param":"pipe"}]. Both tokens are empty, so the probe
// needs no account.
const std::string kWebData =
    "act=getWebData&paramstr=%5B%7B%22type%22%3A%22datebase%22%2C%22param%22%3A%22pipe%22%7D%5D"
    "&accessToken=&refreshToken=&ver=18";

// Without the encoding, an "&" or "=" inside a value would split the form into other fields.
std::string enc(const std::string& s) { return httplib::detail::encode_query_param(s); }

// Owns one child process running the installed binary. Each request opens its own connection and
// changes no member, so the probe thread and the test can call at the same time; stop() belongs to
// the owner alone.
class ServiceProcess {
public:
    // Port 0 lets the kernel choose a free port, which the service prints at its start. The
    // constructor returns only after reading that line, so port() is valid from then on.
    ServiceProcess(const std::filesystem::path& dir, const std::filesystem::path& files) : dir_(dir) {
        int out[2];
        if (::pipe(out) != 0) throw std::runtime_error("pipe");
        std::vector<std::string> args = {
            AQ_GATEWAY_BIN, "--listen",     "127.0.0.1:0", "--db",   (dir / "service.db").string(),
            "--files",      files.string(), "--dev",       "--quiet"};
        // The pipe carries the child's stdout to the parent. The parent must close its own copy of
        // the write end: while it stays open, a child that died would not show up as end of file
        // and the wait below would last its full 30 s.
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::close(out[0]);
            ::close(out[1]);
            // The sanitizer's quarantine would otherwise keep up to 256 MB of freed
            // blocks and hide what the service itself holds.
            std::string asan = "quarantine_size_mb=16:allocator_release_to_os_interval_ms=100";
            // ASan reads its options from left to right and a later one wins, so options from the
            // environment are kept but the two set here override them.
            if (const char* a = std::getenv("ASAN_OPTIONS")) asan = std::string(a) + ":" + asan;
            ::setenv("ASAN_OPTIONS", asan.c_str(), 1);
            // execv wants a null-terminated array of mutable pointers; these point into args,
            // which lives until the exec replaces the process. If the exec fails, _exit leaves
            // without running the test binary's exit handlers and the parent sees end of file.
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        std::string line;
        // A read may return part of a line, so pieces are gathered until a newline arrives. The 30
        // s bound each wait for a piece, not the whole start.
        while (line.find('\n') == std::string::npos) {
            pollfd p{out[0], POLLIN, 0};
            char buf[256];
            ssize_t n = ::poll(&p, 1, 30000) > 0 ? ::read(out[0], buf, sizeof buf) : -1;
            // Zero is end of file, as when the child has exited; -1 is a timeout or an error. What
            // was printed so far goes into the message.
            if (n <= 0) throw std::runtime_error("the service did not start: " + line);
            line.append(buf, static_cast<size_t>(n));
        }
        ::close(out[0]);
        port_ = std::stoi(line.substr(line.find("127.0.0.1:") + 10));
    }
    ~ServiceProcess() { stop(); }
    // Waits without a time limit for the exit and returns the raw wait status, to be read with
    // WIFEXITED and WEXITSTATUS. A second call finds pid_ at -1 and returns 0, so the destructor
    // may follow an explicit stop.
    int stop() {
        int st = 0;
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, &st, 0);
            // Once reaped, the number may be given to another process, which a later kill must not
            // reach.
            pid_ = -1;
        }
        return st;
    }
    int port() const { return port_; }
    std::filesystem::path db() const { return dir_ / "service.db"; }

    // Resident memory in MB, from /proc.
    double rssMb() const {
        // A line such as "VmRSS:   20480 kB" gives 20. The first word of a line is the key, and
        // the rest is skipped when the key is another one. Without such a line, as when the
        // process has gone, the result is 0.
        std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
        std::string key;
        while (in >> key) {
            if (key == "VmRSS:") {
                double kb = 0;
                in >> kb;
                return kb / 1024;
            }
            in.ignore(1 << 12, '\n');
        }
        return 0;
    }

    std::optional<RawReply> request(const std::string& raw, const char* from = "127.0.0.1",
                                    Millis wait = Millis(30000)) const {
        RawConn c(port_, from);
        if (!c.ok() || !c.send(raw)) return std::nullopt;
        return c.reply(wait);
    }
    // Throws unless the status is 200. A refusal inside the JSON comes back as an ordinary value,
    // so the caller has to look at its code.
    Json act(const std::string& act, const std::vector<std::pair<std::string, std::string>>& fields,
             const std::string& session = "", const char* from = "127.0.0.1") const {
        std::string body = "act=" + act;
        for (const auto& [k, v] : fields) body += "&" + k + "=" + enc(v);
        auto r = request(formPost(body + "&ver=18", session.empty() ? "" : "sessionid: " + session + "\r\n"), from);
        if (!r || r->status != 200) throw std::runtime_error(act + " got no answer");
        return Json::parse(r->body);
    }
    // Any status but 200 becomes an empty string. Headers passed in must bring their own CRLF,
    // since the blank line that ends the request follows directly.
    std::string get(const std::string& target, const std::string& headers = "") const {
        auto r = request("GET " + target + " HTTP/1.1\r\nHost: x\r\n" + headers + "\r\n");
        return r && r->status == 200 ? r->body : std::string();
    }
    std::string session(const char* from = "127.0.0.1") const {
        return act("getSessionID", {}, "", from)["data"]["session_id"];
    }
    std::string captcha(const std::string& s) const {
        get("/apis/api_gateway.php?act=getCaptcha", "sessionid: " + s + "\r\n");
        return get("/dev/captcha?sessionid=" + s);
    }
    // One captcha serves both steps. The phone code is read from /dev/sms while the arguments of
    // regNewUser are built, so sendPhoneCode has to come before it.
    Account registerUser(const std::string& phone) const {
        std::string s = session(), cap = captcha(s);
        act("sendPhoneCode", {{"phone", phone}, {"codeCaptcha", cap}}, s);
        Json r = act("regNewUser",
                     {{"username", phone},
                      {"password", "Passw0rd!"},
                      {"codeCaptcha", cap},
                      {"codePhone", get("/dev/sms?phone=" + phone)}},
                     s);
        if (r["code"] != 0) throw std::runtime_error("registration failed: " + r.dump());
        return {phone, "Passw0rd!", r["accessToken"], r["refreshToken"], r["user"]["uid"]};
    }

private:
    std::filesystem::path dir_;
    pid_t pid_ = -1;
    int port_ = 0;
};

// The ordinary user and the memory gauge, sampling until stopped.
class Watch {
public:
    // The baseline is taken before the thread starts, so memory that the probes themselves cost
    // counts as growth.
    explicit Watch(const ServiceProcess& svc) : svc_(svc), baselineMb_(svc.rssMb()), thread_([this] { loop(); }) {}
    double baselineMb() const { return baselineMb_; }
    ~Watch() { finish(); }
    // May be called again: the destructor then finds nothing left to join. The loop looks at the
    // flag between probes, so this can take as long as one probe and its pause.
    void finish() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    // What the samples since the last call showed; resets them.
    struct Seen {
        int probes = 0, failures = 0;
        double slowestMs = 0, maxRssMb = 0;
    };
    // Reading and clearing happen under one lock, so no sample is lost or counted for two attacks.
    // A probe still running at this moment counts for the next one.
    Seen take() {
        std::lock_guard lock(mu_);
        return std::exchange(seen_, Seen{});
    }

private:
    void loop() {
        while (!stop_) {
            auto t0 = Clock::now();
            // Waits up to 5 s although the limit is 1 s, so a slow answer is measured and shows in
            // slowestMs instead of merely counting as a failure.
            auto r = svc_.request(formPost(kWebData), kProbeFrom, Millis(5000));
            double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
            bool good = r && r->status == 200 && r->body.find("\"datebase_pipe\"") != std::string::npos;
            {
                // Locked only after the request is over, so take() does not wait for a slow
                // answer.
                std::lock_guard lock(mu_);
                ++seen_.probes;
                seen_.failures += good ? 0 : 1;
                seen_.slowestMs = std::max(seen_.slowestMs, ms);
                seen_.maxRssMb = std::max(seen_.maxRssMb, svc_.rssMb());
            }
            std::this_thread::sleep_for(Millis(100));
        }
    }
    const ServiceProcess& svc_;
    const double baselineMb_;
    std::atomic<bool> stop_{false};
    std::mutex mu_;
    Seen seen_;
    // Must stay the last member: members are initialised in the order of their declaration, and
    // loop() uses the ones above as soon as the thread starts.
    std::thread thread_;
};

void expectHeld(Watch& w, const char* row) {
    Watch::Seen s = w.take();
    // Without a single probe the checks below would pass on the zeros of an empty Seen.
    EXPECT_GT(s.probes, 0) << row;
    EXPECT_EQ(s.failures, 0) << row;
    EXPECT_LT(s.slowestMs, 1000) << row;
    // An absolute bound failed under the sanitizers, whose own overhead drifts
    // by tens of MB; growth past the budgets is what buffering an attack shows.
    constexpr double kBudgetMb = 64 + 64 * 1.048576;
    // The budget is 64 + 67.1, about 131 MB. From a baseline of 90, a peak of 220 passes and one
    // of 222 fails.
    EXPECT_LT(s.maxRssMb - w.baselineMb(), kBudgetMb) << row;
    std::printf("%-34s probes %3d  slowest %6.1f ms  max RSS %6.1f MB (+%.1f)\n", row, s.probes, s.slowestMs,
                s.maxRssMb, s.maxRssMb - w.baselineMb());
}

// One chunk of a chunked body: size in hex, CRLF, data, CRLF. For n = 26 it starts with "1a\r\n".
// The zero chunk that would end the body is left to the caller.
std::string chunkOf(size_t n, char fill) {
    char head[32];
    std::snprintf(head, sizeof head, "%zx\r\n", n);
    return head + std::string(n, fill) + "\r\n";
}

// Takes a copy, so the caller's samples keep their order. Five samples give the third smallest; v
// must not be empty.
double medianMs(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The attacks run in turn against one service, and each closes with expectHeld, which separates
// their samples. State carries over between them: the work order opened for the pictures is closed
// in the section on escapes.
TEST(GatewayHostile, EveryAttackIsRefusedOrHarmless) {
    auto dir = makeTempDir("hostile");
    auto files = dir / "files";
    std::filesystem::copy(AQ_SERVICE_FILES, files, std::filesystem::copy_options::recursive);
    {
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the service starts.
        std::ofstream(files / "releases" / "two.bin", std::ios::binary) << std::string(2 << 20, 'p');
        // A sparse 100 MB package: it costs no disk, but is read like any other.
        int fd = ::open((files / "releases" / "big.bin").c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_EQ(::ftruncate(fd, 100 << 20), 0);
        ::close(fd);
    }
    ServiceProcess svc(dir, files);
    const Account worker = svc.registerUser("13900000001");
    const Account target = svc.registerUser("13900000002");
    // Declared after svc, so it is destroyed first: even when an ASSERT returns early, the probes
    // stop before the service they use. The registrations come earlier, which puts the memory they
    // leave behind into the baseline.
    Watch watch(svc);

    {  // 250 ranges of a 2 MB file
        // Each range asks for the whole file. Served in full, one request would cost 250 x 2 MiB =
        // 500 MiB.
        std::string ranges = "bytes=0-";
        for (int i = 1; i < 250; ++i) ranges += ",0-";
        for (auto until = Clock::now() + Millis(1500); Clock::now() < until;) {
            auto r = svc.request("GET /apis/releases/two.bin HTTP/1.1\r\nHost: x\r\nRange: " + ranges + "\r\n\r\n");
            ASSERT_TRUE(r);
            EXPECT_EQ(r->status, 416);
            EXPECT_TRUE(r->body.empty());
        }
        expectHeld(watch, "250 ranges");
    }

    {  // endless short header lines, on one connection after another
        // 1000 lines of 8 bytes go out per send. No blank line ever follows, so the header section
        // does not end.
        const std::string lines = [] {
            std::string s;
            for (int i = 0; i < 1000; ++i) s += "X-A: b\r\n";
            return s;
        }();
        // The kernel takes the megabytes faster than the service drains them, so
        // the client runs ahead: once its address holds all its connections, the
        // next is turned away with 503, which is a refusal as good as 431.
        int tooLarge = 0;
        for (auto until = Clock::now() + Millis(1500); Clock::now() < until;) {
            RawConn c(svc.port());
            c.send("POST /apis/api_gateway.php HTTP/1.1\r\n");
            size_t sent = 0;
            while (sent < (4u << 20) && c.send(lines)) sent += lines.size();
            auto r = c.reply(Millis(5000));
            ASSERT_TRUE(r);
            EXPECT_TRUE(r->status == 431 || r->status == 503) << r->status;
            tooLarge += r->status == 431;
        }
        // The 503 replies alone would not show that the header bound works, so at least one 431 is
        // required.
        EXPECT_GT(tooLarge, 0);
        expectHeld(watch, "endless header lines");
        // Let the service finish draining them before this address attacks again.
        for (auto until = Clock::now() + Millis(10000); Clock::now() < until;) {
            auto r = svc.request(formPost(kWebData));
            if (r && r->status != 503) break;
            std::this_thread::sleep_for(Millis(100));
        }
    }

    {  // a chunked multipart body of 200 MB
        RawConn c(svc.port());
        ASSERT_TRUE(
            c.send("POST /apis/api_gateway.php HTTP/1.1\r\nHost: x\r\n"
                   "Content-Type: multipart/form-data; boundary=zz\r\n"
                   "Transfer-Encoding: chunked\r\n\r\n"));
        // The reply is read on another thread while the body is being sent. The service may refuse
        // midway and close; a read begun only after the sending could find the connection reset
        // and the reply lost.
        auto reply = std::async(std::launch::async, [&] { return c.reply(Millis(20000)); });
        const std::string chunk = chunkOf(1 << 20, 'z');
        size_t sent = 0;
        while (sent < 200 && c.send(chunk)) ++sent;
        auto r = reply.get();
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 413);
        // sent counts chunks of 1 MiB and stays below 200 only if a send failed, which means the
        // service stopped taking the body.
        EXPECT_LT(sent, 200u) << "the service read the whole body";
        expectHeld(watch, "200 MB chunked multipart");
    }

    {  // 40 connections trickling a header byte every 3 s, and 500 idle ones
        std::vector<RawConn> slow, idle;
        for (int i = 0; i < 40; ++i) slow.emplace_back(svc.port());
        for (int i = 0; i < 500; ++i) {
            std::string from = "127.0.1." + std::to_string(1 + i / 25);
            idle.emplace_back(svc.port(), from.c_str());
        }
        auto t0 = Clock::now();
        std::atomic<bool> trickling{true};
        std::thread trickle([&] {
            for (auto& c : slow) c.send("POST /apis/api_gateway.php HTTP/1.1\r\n");
            while (trickling) {
                for (auto& c : slow) c.send("X");
                // Three seconds in steps of 100 ms, so the thread notices the end soon and join()
                // is quick.
                for (int i = 0; i < 30 && trickling; ++i) std::this_thread::sleep_for(Millis(100));
            }
        });
        // A request on a connection of an ordinary user goes through meanwhile.
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(svc.act("checkUpdate", {}, "", "127.0.0.3")["code"], 0);
            std::this_thread::sleep_for(Millis(500));
        }
        // Every one of them is closed by the header deadline (10 s).
        int closed = 0;
        // The deadlines of the connections run side by side, so the first wait takes most of the
        // time and the later ones find their connection closed or about to be.
        for (auto& c : slow) closed += c.closedWithin(Millis(15000)) ? 1 : 0;
        for (auto& c : idle) closed += c.closedWithin(Millis(2000)) ? 1 : 0;
        // Cleared only after the count: the bytes must keep coming while the deadline runs, to
        // show that they do not extend it.
        trickling = false;
        trickle.join();
        EXPECT_EQ(closed, 540);
        EXPECT_LT(Clock::now() - t0, std::chrono::seconds(15));
        expectHeld(watch, "40 slow + 500 idle connections");
    }

    {  // 6 clients logging in to one account over and over
        std::atomic<bool> going{true};
        std::atomic<int> answered{0};
        std::vector<std::thread> clients;
        for (int i = 0; i < 6; ++i)
            clients.emplace_back([&, i] {
                std::string from = "127.0.2." + std::to_string(i + 1);
                std::string s = svc.session(from.c_str());
                const std::string body = "act=loginByPass&ver=18&codeCaptcha=&username=" + target.phone +
                                         "&password=" + md5Hex(target.password);
                while (going) {
                    // A full hashing queue answers 503 at once; any answer counts.
                    if (svc.request(formPost(body, "sessionid: " + s + "\r\n"), from.c_str())) ++answered;
                }
            });
        // Meanwhile a logged-in user's getWebData, which needs the store.
        for (int i = 0; i < 8; ++i) {
            auto t0 = Clock::now();
            Json r = svc.act("getWebData",
                             {{"paramstr", R"([{"type":"datebase","param":"pipe"}])"},
                              {"accessToken", worker.access},
                              {"refreshToken", worker.refresh}},
                             "", kProbeFrom);
            EXPECT_EQ(r["code"], 0);
            // The hashing for the six clients must not hold up a request that needs the store.
            EXPECT_LT(Clock::now() - t0, Millis(1000));
            std::this_thread::sleep_for(Millis(500));
        }
        // The threads refer to locals of this block, so they are stopped and joined before it
        // ends.
        going = false;
        for (auto& t : clients) t.join();
        EXPECT_GT(answered.load(), 6);
        expectHeld(watch, "6 clients logging in");
    }

    {  // unknown phone against a registered one with a wrong password
        // Both logins fail, and neither the message nor the time may tell which phone is
        // registered. An answer given without hashing for an unknown phone would come back much
        // faster.
        std::vector<double> known, unknown;
        for (int i = 0; i < 5; ++i) {
            // The two kinds alternate, so a change in the machine's load falls on both alike.
            // Session and captcha are fetched before the clock starts.
            for (bool isKnown : {true, false}) {
                std::string s = svc.session("127.0.0.5"), cap = svc.captcha(s);
                std::string phone = isKnown ? worker.phone : "1390000" + std::to_string(1000 + i);
                auto t0 = Clock::now();
                Json r = svc.act(
                    "loginByPass",
                    {{"username", phone}, {"password", md5Hex("wrong" + std::to_string(i))}, {"codeCaptcha", cap}}, s,
                    "127.0.0.5");
                double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
                EXPECT_EQ(r["msg"], "手机号码或密码不正确");
                (isKnown ? known : unknown).push_back(ms);
            }
        }
        std::printf("login failure median: registered %.1f ms, unknown %.1f ms\n", medianMs(known), medianMs(unknown));
        // With a median of 80 ms for the registered phone, the unknown one must lie between 40 and
        // 160 ms.
        EXPECT_GT(medianMs(unknown), 0.5 * medianMs(known));
        EXPECT_LT(medianMs(unknown), 2.0 * medianMs(known));
        expectHeld(watch, "unknown against registered phone");
    }

    {  // getSessionID in a loop
        int refused = 0;
        for (int i = 0; i < 300; ++i) refused += svc.act("getSessionID", {}, "", "127.0.0.6")["code"] == 1 ? 1 : 0;
        EXPECT_EQ(refused, 300 - 120);
        expectHeld(watch, "getSessionID in a loop");
    }

    {  // 5 MiB pictures in a loop on one account
        Json r = svc.act("postNewGongDan", {{"Titel", "图"},
                                            {"center", "图"},
                                            {"type", "其他"},
                                            {"accessToken", worker.access},
                                            {"refreshToken", worker.refresh}});
        ASSERT_EQ(r["code"], 0) << r.dump();
        const std::string gid = svc.act(
            "getGongDanData", {{"accessToken", worker.access}, {"refreshToken", worker.refresh}})["data"]["gd_info"][0];
        // The 8 bytes of the PNG signature plus filler make exactly 5 MiB, so the upload starts
        // like a real picture.
        std::string picture = "\x89PNG\r\n\x1a\n" + std::string((5 << 20) - 8, 'x');
        int accepted = 0;
        for (int i = 0; i < 10; ++i) {
            std::string body;
            for (auto [k, v] : std::vector<std::pair<std::string, std::string>>{{"act", "postReplyGongDan"},
                                                                                {"gid", gid},
                                                                                {"center", "图"},
                                                                                {"accessToken", worker.access},
                                                                                {"refreshToken", worker.refresh}})
                body += "--zz\r\nContent-Disposition: form-data; name=\"" + k + "\"\r\n\r\n" + v + "\r\n";
            body +=
                "--zz\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.png\"\r\n"
                "Content-Type: image/png\r\n\r\n" +
                picture + "\r\n--zz--\r\n";
            auto res = svc.request(
                "POST /apis/api_gateway.php HTTP/1.1\r\nHost: x\r\n"
                "Content-Type: multipart/form-data; boundary=zz\r\nContent-Length: " +
                std::to_string(body.size()) + "\r\n\r\n" + body);
            ASSERT_TRUE(res);
            accepted += Json::parse(res->body)["code"] == 0 ? 1 : 0;
        }
        // Ten uploads send 50 MiB, of which 20 MiB are accepted.
        EXPECT_EQ(accepted, 4);
        expectHeld(watch, "5 MiB pictures in a loop");
    }

    {  // 5 parallel downloads of a 100 MB package
        std::vector<std::future<size_t>> downloads;
        for (int i = 0; i < 5; ++i)
            downloads.push_back(std::async(std::launch::async, [&] {
                RawConn c(svc.port());
                c.send("GET /apis/releases/big.bin HTTP/1.1\r\nHost: x\r\n\r\n");
                auto r = c.reply(Millis(120000), false);
                // A failed download counts as 0 bytes and so fails the comparison below. Together
                // the five carry 500 MiB, far beyond the memory budget if the service held whole
                // files.
                return r && r->status == 200 ? r->bodySize : size_t{0};
            }));
        for (auto& d : downloads) EXPECT_EQ(d.get(), size_t{100} << 20);
        expectHeld(watch, "5 downloads of 100 MB");
    }

    {  // a title with terminal escapes, then the operator's list
        // Closes the order left by the picture section, so this one depends on that section having
        // run.
        Json r = svc.act("closeGongDan",
                         {{"gid", svc.act("getGongDanData", {{"accessToken", worker.access},
                                                             {"refreshToken", worker.refresh}})["data"]["gd_info"][0]},
                          {"accessToken", worker.access},
                          {"refreshToken", worker.refresh}});
        ASSERT_EQ(r["code"], 0);
        // ESC[2J clears a terminal and ESC[1;1H moves the cursor to its top left corner. Printed
        // raw, the title would wipe the list and leave only its own claim that all orders are
        // done.
        r = svc.act("postNewGongDan", {{"Titel", "\x1b[2J\x1b[1;1H工单已全部处理"},
                                       {"center", "x"},
                                       {"type", "其他"},
                                       {"accessToken", worker.access},
                                       {"refreshToken", worker.refresh}});
        ASSERT_EQ(r["code"], 0);
        std::string cmd = std::string(AQ_GATEWAY_BIN) + " --db " + svc.db().string() + " staff list";
        FILE* p = ::popen(cmd.c_str(), "r");
        ASSERT_TRUE(p);
        std::string out;
        char buf[4096];
        while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
        EXPECT_EQ(::pclose(p), 0);
        EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
        // The escape must appear as the visible characters \x1b, so the title is shown and not
        // dropped.
        EXPECT_NE(out.find("\\x1b[2J"), std::string::npos) << out;
        expectHeld(watch, "escapes for the operator");
    }

    // The probes end before the service is stopped; otherwise they would run against a closed
    // port.
    watch.finish();
    auto r = svc.request(formPost(kWebData), kProbeFrom);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    int st = svc.stop();
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st;

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(svc.db().c_str(), &db), SQLITE_OK);
    sqlite3_stmt* q = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &q, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(q), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(q, 0)), "ok");
    // The statement goes first: sqlite3_close refuses to close a connection that still has one.
    sqlite3_finalize(q);
    sqlite3_close(db);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace aq::gw::test
