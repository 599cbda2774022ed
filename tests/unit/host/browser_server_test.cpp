/*
 * Runs a real BrowserServer on a loopback port and checks what it answers over HTTP: pages,
 * refusals, command calls, event streams, and malformed or slow requests. Most tests share a
 * fixture that joins a command registry, a GLib loop and the server: a POST to the bridge becomes
 * a command call, and an emitted event passes through the sink to the server and out on open
 * streams. Work for the app thread is done only while the test thread turns the loop, so blocking
 * clients run on other threads. Requests that httplib would not produce go through a raw socket.
 */
#include <gtest/gtest.h>
#include <httplib.h>
#include <glib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <future>

#include "app/commands.h"
#include "host/browser_server.h"
#include "host/glib_loop.h"
#include "host/host_commands.h"

namespace aq {
namespace {

using nlohmann::json;

// The test thread plays the app thread: it runs the GLib default context
// while the HTTP exchange happens on another thread.
template <typename T>
T whileLooping(std::future<T> f) {
    // Neither half blocks: the zero wait only polls the future, and FALSE lets the iteration
    // return when nothing is pending. Blocking on the future instead would leave work posted to
    // the loop unrun, and the request waiting for it would run into its timeout.
    while (f.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        g_main_context_iteration(nullptr, FALSE), std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // get() also rethrows an exception from the worker thread, so it surfaces in the test.
    return f.get();
}

// Members are destroyed in reverse order of declaration, so the server goes away before the loop
// and the commands it was given. The handler and the sink capture this, which holds because
// GoogleTest builds a fresh fixture for each test and keeps it until TearDown has run.
class BrowserServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        installHostPermissions(commands);
        registerHostCommands(commands, false);
        // Emits before it returns, so a single POST yields both a reply and an event for the
        // stream test.
        commands.add("test.shout", [this](const json& a) {
            commands.emit("toast", {{"title", a.at("title")}});
            return json("sent");
        });
        commands.setEventSink([this](const std::string& n, const json& p) { server.pushEvent(n, p); });
        // Port 0 lets the system pick a free port, so the address can be put together only after
        // start().
        server.start(0);
        host = "127.0.0.1:" + std::to_string(server.port());
        prefix = "/" + server.secret();
    }
    // Also runs after tests that have already stopped the server, so stop() has to accept a second
    // call.
    void TearDown() override { server.stop(); }

    httplib::Client client() {
        httplib::Client c("127.0.0.1", server.port());
        // Bounds a request that is never answered: the Result then comes back empty, which is why
        // tests assert it before reading the status.
        c.set_read_timeout(5, 0);
        return c;
    }

    httplib::Result get(const std::string& path, httplib::Headers headers = {}) {
        // Path and headers are captured by value for the worker thread, and a new client is made
        // per call, so no connection carries over between requests.
        return whileLooping(std::async(std::launch::async, [=, this] { return client().Get(path.c_str(), headers); }));
    }

    httplib::Result post(const std::string& path, const std::string& body, httplib::Headers headers = {}) {
        return whileLooping(std::async(
            std::launch::async, [=, this] { return client().Post(path.c_str(), headers, body, "application/json"); }));
    }

    Commands commands;
    GlibLoop loop;
    // The server hands work to this callback, which queues it on the loop; declared after both
    // members it depends on.
    BrowserServer server{commands, [this](std::function<void()> fn) { loop.post(std::move(fn)); }};
    std::string host, prefix;
};

TEST_F(BrowserServerTest, PrintedAddressServesThePage) {
    EXPECT_EQ(server.pageUrl(), "http://" + host + prefix + "/index.html");
    EXPECT_EQ(server.secret().size(), 32u);
    auto r = get(prefix + "/index.html");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->get_header_value("Content-Type"), "text/html; charset=utf-8");
    // A 200 with the wrong body would pass the status check, so some markup of the page is looked
    // for too.
    EXPECT_NE(r->body.find("id=\"app\""), std::string::npos);
    EXPECT_EQ(r->get_header_value("Referrer-Policy"), "no-referrer");

    auto module = get(prefix + "/vendor/preact.mjs");
    ASSERT_TRUE(module);
    EXPECT_EQ(module->status, 200);
    EXPECT_EQ(module->get_header_value("Content-Type"), "text/javascript; charset=utf-8");

    // With the right secret an unknown path is a plain 404, unlike the 403 that callers without it
    // get.
    auto missing = get(prefix + "/no/such/file.js");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
}

TEST_F(BrowserServerTest, RefusesRequestsWithoutTheSecretOrFromElsewhere) {
    // A second generated secret has the right form but the wrong value, so the rows using it show
    // that the value itself is compared.
    std::string other = BrowserServer::randomSecret();
    EXPECT_NE(other, server.secret());
    struct Case {
        const char* what;
        std::string path;
        httplib::Headers headers;
        int status;
    };
    // With secret S, the row without the slash asks for /Sindex.html, and the shortened one drops
    // the last of its 32 characters, so neither a bare prefix match nor a partial match may pass.
    // The last row is the counterpart: the server's own origin, port included, is accepted.
    const Case cases[] = {
        {"no secret", "/index.html", {}, 403},
        {"root", "/", {}, 403},
        {"other secret", "/" + other + "/index.html", {}, 403},
        {"secret without its slash", prefix + "index.html", {}, 403},
        {"secret cut short", prefix.substr(0, prefix.size() - 1) + "/index.html", {}, 403},
        {"foreign Host", prefix + "/index.html", {{"Host", "evil.example:" + std::to_string(server.port())}}, 403},
        {"localhost Host", prefix + "/index.html", {{"Host", "localhost:" + std::to_string(server.port())}}, 403},
        {"foreign Origin", prefix + "/index.html", {{"Origin", "http://evil.example"}}, 403},
        {"other port Origin", prefix + "/index.html", {{"Origin", "http://127.0.0.1:1"}}, 403},
        {"wrong cookie", "/index.html", {{"Cookie", "aq_key=" + other}}, 403},
        // No cookie stands in for the secret: other servers on 127.0.0.1 would receive it.
        {"the secret as a cookie", "/index.html", {{"Cookie", "theme=dark; aq_key=" + server.secret()}}, 403},
        {"own Origin", prefix + "/index.html", {{"Origin", "http://" + host}}, 200},
    };
    for (const auto& k : cases) {
        auto r = get(k.path, k.headers);
        ASSERT_TRUE(r) << k.what;
        EXPECT_EQ(r->status, k.status) << k.what;
        // A refusal is judged by its body as well, because a 403 that still carried the page would
        // give it away.
        if (k.status == 403) {
            EXPECT_EQ(r->body.find("<html"), std::string::npos) << k.what;
        }
    }
    // The foreign-origin refusal holds for the bridge too.
    auto r = post(prefix + "/__bridge/invoke", R"({"command":"app.info"})", {{"Origin", "http://evil.example"}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 403);
}

TEST_F(BrowserServerTest, NoAnswerSetsACookie) {
    // The three paths give a served page, a refusal and a missing file, so the header rules are
    // checked on success and on both kinds of error.
    for (const std::string& path : {prefix + "/index.html", std::string("/index.html"), prefix + "/nope.js"}) {
        auto r = get(path);
        ASSERT_TRUE(r) << path;
        EXPECT_FALSE(r->has_header("Set-Cookie")) << path;
        EXPECT_EQ(r->get_header_value("Referrer-Policy"), "no-referrer") << path;
    }
}

TEST_F(BrowserServerTest, InvokeRoundTripsThroughTheCommands) {
    auto r = post(prefix + "/__bridge/invoke", R"({"command":"app.info","args":{}})", {{"Origin", "http://" + host}});
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200);
    json reply = json::parse(r->body);
    EXPECT_EQ(reply["ok"], true);
    EXPECT_EQ(reply["result"]["versionCode"], 18);
    EXPECT_EQ(reply["result"]["desktop"], false);

    struct Case {
        std::string body;
        int status;
        std::string error;
    };
    // A command that is refused or unknown is still a completed call: status 200, with ok false
    // and the reason in error. Status 400 is for bodies that are no call at all, including valid
    // JSON whose command is a number or whose top level is an array. Those rows leave error empty
    // because only the 200 rows compare it.
    const Case cases[] = {
        {R"({"command":"process.relaunch"})", 200, "process.relaunch not allowed"},
        {R"({"command":"nope.nothing"})", 200, "unknown command: nope.nothing"},
        {R"({"command":42})", 400, ""},
        {"not json", 400, ""},
        {R"(["app.info"])", 400, ""},
    };
    for (const auto& k : cases) {
        auto res = post(prefix + "/__bridge/invoke", k.body);
        ASSERT_TRUE(res) << k.body;
        EXPECT_EQ(res->status, k.status) << k.body;
        if (k.status == 200) {
            json out = json::parse(res->body);
            EXPECT_EQ(out["ok"], false) << k.body;
            EXPECT_EQ(out["error"], k.error) << k.body;
        }
    }
    // The path exists but does not take GET, hence 405 rather than 404.
    auto wrongMethod = get(prefix + "/__bridge/invoke");
    ASSERT_TRUE(wrongMethod);
    EXPECT_EQ(wrongMethod->status, 405);
}

TEST_F(BrowserServerTest, EventsArriveOverServerSentEvents) {
    std::promise<std::string> got;
    std::atomic<bool> opened{false};
    // Needs its own thread: Get() does not return while the stream stays open, and the test thread
    // has to keep turning the loop.
    std::thread reader([&] {
        auto c = client();
        std::string buffer;
        bool done = false;
        c.Get((prefix + "/__bridge/events").c_str(), [&](const char* data, size_t n) {
            buffer.append(data, n);
            // The first bytes of any kind show that the stream is open. The test triggers the
            // event only after that, so that it has a listener.
            opened = true;
            auto pos = buffer.find("data: ");
            if (pos != std::string::npos && buffer.find("\n\n", pos) != std::string::npos) {
                // A chunk can end in the middle of an event, so text is gathered until the blank
                // line that closes it. The 6 is the length of the field name with its space: if it
                // starts at 8 and the blank line is at 50, the event is 50 - 8 - 6 = 36 characters
                // from position 14.
                got.set_value(buffer.substr(pos + 6, buffer.find("\n\n", pos) - pos - 6));
                done = true;
                // Returning false cancels the request, which lets Get() return and the thread
                // finish.
                return false;
            }
            return true;
        });
        // The promise must be given exactly one value: a second set_value would throw on this
        // thread, and none would leave the test waiting forever. The empty string makes the parse
        // below fail if the stream ended early.
        if (!done) got.set_value("");
    });
    while (!opened) g_main_context_iteration(nullptr, FALSE), std::this_thread::sleep_for(std::chrono::milliseconds(1));
    auto r = post(prefix + "/__bridge/invoke", R"({"command":"test.shout","args":{"title":"已复制"}})");
    ASSERT_TRUE(r);
    EXPECT_EQ(json::parse(r->body)["result"], "sent");
    std::string event = whileLooping(got.get_future());
    reader.join();
    json e = json::parse(event);
    EXPECT_EQ(e["name"], "toast");
    EXPECT_EQ(e["payload"]["title"], "已复制");
}

// The wait for the first bytes turns no GLib loop, so opening a stream must not depend on the app
// thread.
TEST_F(BrowserServerTest, StopEndsOpenEventStreams) {
    std::atomic<bool> opened{false};
    auto reading = std::async(std::launch::async, [&] {
        auto c = client();
        c.Get((prefix + "/__bridge/events").c_str(), [&](const char*, size_t) {
            opened = true;
            // Data is never declined here, so the callback is not what ends the stream.
            return true;
        });
        return true;
    });
    while (!opened) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    server.stop();
    EXPECT_EQ(reading.wait_for(std::chrono::seconds(5)), std::future_status::ready);
}

// A raw connection, to send what no well-behaved client would.
struct RawClient {
    int fd = -1;
    explicit RawClient(int port) {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) throw std::runtime_error("connect");
        // Limits each recv to five seconds. A timeout returns -1, which ends the read loops below
        // just as a closed connection does.
        timeval tv{5, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    ~RawClient() {
        if (fd >= 0) ::close(fd);
    }
    bool send(const std::string& bytes) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; the default
        // SIGPIPE would end the whole test program. A partial write also counts as failure.
        return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    // Everything until the server closes (or 5 s pass).
    std::string readAll() {
        std::string out;
        char buf[4096];
        ssize_t n;
        while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) out.append(buf, static_cast<std::size_t>(n));
        return out;
    }
    // Reads one byte at a time so that nothing after the first line is taken from the socket. If
    // the server closes or stays silent first, the result is whatever arrived, possibly empty, and
    // the comparison fails.
    std::string statusLine() {
        std::string out;
        char c;
        while (out.find("\r\n") == std::string::npos && ::recv(fd, &c, 1, 0) == 1) out += c;
        return out.substr(0, out.find("\r\n"));
    }
};

// Refused by the head alone: the body is never read, so it costs nothing.
TEST_F(BrowserServerTest, RequestsAreJudgedBeforeTheirBodyIsRead) {
    const std::string hostLine = "Host: " + host + "\r\n";
    struct Case {
        const char* what;
        std::string head;
        const char* status;
    };
    // No row sends any body, so a server that waited for one would leave the status line empty.
    // The same 300 MB (300 * 1024 * 1024 = 314572800) gets 403 without the secret and 413 with it,
    // which shows that the secret is checked before the length.
    const std::vector<Case> cases = {
        {"300 MB announced without the secret",
         "POST /__bridge/invoke HTTP/1.1\r\n" + hostLine + "Content-Length: 314572800\r\n\r\n",
         "HTTP/1.1 403 Forbidden"},
        {"endless chunked body without the secret",
         "POST /__bridge/invoke HTTP/1.1\r\n" + hostLine + "Transfer-Encoding: chunked\r\n\r\n",
         "HTTP/1.1 403 Forbidden"},
        {"with the secret, over the body limit",
         "POST " + prefix + "/__bridge/invoke HTTP/1.1\r\n" + hostLine + "Content-Length: 314572800\r\n\r\n",
         "HTTP/1.1 413 Payload Too Large"},
        {"with the secret, chunked",
         "POST " + prefix + "/__bridge/invoke HTTP/1.1\r\n" + hostLine + "Transfer-Encoding: chunked\r\n\r\n",
         "HTTP/1.1 411 Length Required"},
        {"two Content-Lengths",
         "POST " + prefix + "/__bridge/invoke HTTP/1.1\r\n" + hostLine +
             "Content-Length: 2\r\nContent-Length: 3\r\n\r\n",
         "HTTP/1.1 400 Bad Request"},
        {"two Hosts", "GET " + prefix + "/index.html HTTP/1.1\r\n" + hostLine + "Host: evil.example\r\n\r\n",
         "HTTP/1.1 403 Forbidden"},
        {"not HTTP", "HELLO\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"header line without a colon", "GET " + prefix + "/index.html HTTP/1.1\r\n" + hostLine + "oops\r\n\r\n",
         "HTTP/1.1 400 Bad Request"},
    };
    for (const auto& c : cases) {
        // A new connection per row, so one refused request cannot affect the next.
        RawClient raw(server.port());
        ASSERT_TRUE(raw.send(c.head)) << c.what;
        EXPECT_EQ(raw.statusLine(), c.status) << c.what;
    }
}

TEST_F(BrowserServerTest, AnEndlessHeadIsCutOff) {
    RawClient raw(server.port());
    // The blank line that would end the head is never sent.
    raw.send("GET " + prefix + "/index.html HTTP/1.1\r\nHost: " + host + "\r\n");
    // Each line is 10 + 1000 + 2 = 1012 bytes, so the 64 rounds send at most 64768. The loop ends
    // sooner if a send fails, as it may once the server has stopped listening to this client.
    const std::string filler = "X-Filler: " + std::string(1000, 'a') + "\r\n";
    // Four times the limit.
    for (int i = 0; i < 64 && raw.send(filler); ++i) {}
    EXPECT_EQ(raw.statusLine(), "HTTP/1.1 431 Request Header Fields Too Large");
    auto r = get(prefix + "/index.html");  // and the server is still there
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
}

// Open event streams and clients that send a head one byte at a time each
// hold a connection, never a thread: the next request is answered at once.
TEST_F(BrowserServerTest, StreamsAndSlowClientsLeaveOthersServed) {
    // The pointers let the vector grow without copying a RawClient, whose destructor closes its
    // descriptor.
    std::vector<std::unique_ptr<RawClient>> held;
    for (int i = 0; i < 12; ++i) {
        held.push_back(std::make_unique<RawClient>(server.port()));
        held.back()->send("GET " + prefix + "/__bridge/events HTTP/1.1\r\nHost: " + host + "\r\n\r\n");
    }
    for (int i = 0; i < 12; ++i) {
        held.push_back(std::make_unique<RawClient>(server.port()));
        held.back()->send("GET " + prefix + "/index.html HTTP/1.1\r\nHo");
    }
    for (int round = 0; round < 3; ++round) {
        const auto start = std::chrono::steady_clock::now();
        auto r = post(prefix + "/__bridge/invoke", R"({"command":"app.info"})");
        ASSERT_TRUE(r) << round;
        EXPECT_EQ(r->status, 200);
        // Kept below the client's five-second read timeout, so a slow answer is reported as slow
        // and not as a missing result.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4)) << round;
        // Entries 0 to 11 are the streams and 12 to 23 the unfinished heads. Each round adds one
        // letter to the heads, so those clients stay active without ever completing a request.
        for (std::size_t i = 12; i < held.size(); ++i) held[i]->send("s");  // trickling on
    }
}

TEST(BrowserServerLimits, SlowHeadsAreDroppedAtTheirDeadline) {
    Commands commands;
    GlibLoop loop;
    BrowserServer server{commands, [&loop](std::function<void()> fn) { loop.post(std::move(fn)); }};
    BrowserLimits limits;
    limits.headTimeout = std::chrono::milliseconds(300);
    limits.idleTimeout = std::chrono::milliseconds(300);
    // Set before start(), so the short deadlines are in place for the first connection.
    server.setLimits(limits);
    server.start(0);
    RawClient slow(server.port());
    slow.send("GET /" + server.secret() + "/index.html HTTP/1.1\r\nHo");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(slow.readAll(), "");  // closed without an answer
    // readAll() also returns an empty string when its own five seconds run out; only the elapsed
    // time shows that the server closed first.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    RawClient idle(server.port());
    EXPECT_EQ(idle.readAll(), "");
    server.stop();
}

// Each page names itself; its calls reach its own dispatcher, and events
// meant for it say so.
TEST_F(BrowserServerTest, PagesAreNamedInCallsAndEvents) {
    std::vector<std::string> routed;
    server.stop();
    BrowserServer paged{commands, [this](std::function<void()> fn) { loop.post(std::move(fn)); }};
    // Answers with the page name as the result, so each reply shows which page the server passed
    // on.
    paged.setRoute([&](const std::string& page, const std::string& command, const json&, Commands::Done done) {
        routed.push_back(page + " " + command);
        done(CommandReply{true, page, {}});
    });
    paged.start(0);
    const std::string p = "/" + paged.secret();
    auto call = [&](httplib::Headers h) {
        return whileLooping(std::async(std::launch::async, [&, h] {
            httplib::Client c("127.0.0.1", paged.port());
            return c.Post((p + "/__bridge/invoke").c_str(), h, R"({"command":"x.y"})", "application/json");
        }));
    };
    auto a = call({{"X-Aqualith-Page", "tab-1"}});
    ASSERT_TRUE(a);
    EXPECT_EQ(json::parse(a->body)["result"], "tab-1");
    auto none = call({});
    ASSERT_TRUE(none);
    EXPECT_EQ(json::parse(none->body)["result"], "");
    auto bad = call({{"X-Aqualith-Page", "../../x"}});
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->status, 400);
    // A call without the header arrives with an empty page name, hence the leading space. The
    // malformed name is missing from the list: it was turned away before the route ran.
    EXPECT_EQ(routed, (std::vector<std::string>{"tab-1 x.y", " x.y"}));

    RawClient stream(paged.port());
    stream.send("GET " + p + "/__bridge/events HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(paged.port()) +
                "\r\n\r\n");
    std::string got;
    char buf[4096];
    // Waits for the opening comment line before pushing, so the stream is known to be connected.
    // recv is called directly because readAll() would keep waiting on a stream that stays open.
    while (got.find(": open") == std::string::npos) {
        ssize_t n = ::recv(stream.fd, buf, sizeof buf, 0);
        ASSERT_GT(n, 0);
        got.append(buf, static_cast<std::size_t>(n));
    }
    // The third argument adds a page field to the event; without it the field is left out
    // altogether. This stream named no page and still receives both.
    paged.pushEvent("toast", {{"title", "甲"}}, "tab-1");
    paged.pushEvent("systemToast", {{"title", "乙"}});
    while (got.find("乙") == std::string::npos) {
        ssize_t n = ::recv(stream.fd, buf, sizeof buf, 0);
        ASSERT_GT(n, 0);
        got.append(buf, static_cast<std::size_t>(n));
    }
    // Compares raw text, so the order of the keys and the lack of spaces count too.
    EXPECT_NE(got.find(R"(data: {"name":"toast","page":"tab-1","payload":{"title":"甲"}})"), std::string::npos) << got;
    EXPECT_NE(got.find(R"(data: {"name":"systemToast","payload":{"title":"乙"}})"), std::string::npos) << got;
    paged.stop();
}

}  // namespace
}  // namespace aq
