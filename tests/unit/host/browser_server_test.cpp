#include <gtest/gtest.h>
#include <httplib.h>
#include <glib.h>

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
    while (f.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        g_main_context_iteration(nullptr, FALSE), std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return f.get();
}

class BrowserServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        installHostPermissions(commands);
        registerHostCommands(commands, false);
        commands.add("test.shout", [this](const json& a) {
            commands.emit("toast", {{"title", a.at("title")}});
            return json("sent");
        });
        commands.setEventSink([this](const std::string& n, const json& p) { server.pushEvent(n, p); });
        server.start(0);
        host = "127.0.0.1:" + std::to_string(server.port());
        prefix = "/" + server.secret();
    }
    void TearDown() override { server.stop(); }

    httplib::Client client() {
        httplib::Client c("127.0.0.1", server.port());
        c.set_read_timeout(5, 0);
        return c;
    }

    httplib::Result get(const std::string& path, httplib::Headers headers = {}) {
        return whileLooping(std::async(std::launch::async, [=, this] { return client().Get(path.c_str(), headers); }));
    }

    httplib::Result post(const std::string& path, const std::string& body, httplib::Headers headers = {}) {
        return whileLooping(std::async(std::launch::async, [=, this] {
            return client().Post(path.c_str(), headers, body, "application/json");
        }));
    }

    Commands commands;
    GlibLoop loop;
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
    EXPECT_NE(r->body.find("id=\"app\""), std::string::npos);
    EXPECT_EQ(r->get_header_value("Referrer-Policy"), "no-referrer");

    auto module = get(prefix + "/vendor/preact.mjs");
    ASSERT_TRUE(module);
    EXPECT_EQ(module->status, 200);
    EXPECT_EQ(module->get_header_value("Content-Type"), "text/javascript; charset=utf-8");

    auto missing = get(prefix + "/no/such/file.js");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
}

TEST_F(BrowserServerTest, RefusesRequestsWithoutTheSecretOrFromElsewhere) {
    std::string other = BrowserServer::randomSecret();
    EXPECT_NE(other, server.secret());
    struct Case {
        const char* what;
        std::string path;
        httplib::Headers headers;
        int status;
    };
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
        {"own Origin", prefix + "/index.html", {{"Origin", "http://" + host}}, 200},
        {"right cookie", "/index.html", {{"Cookie", "theme=dark; aq_key=" + server.secret()}}, 200},
    };
    for (const auto& k : cases) {
        auto r = get(k.path, k.headers);
        ASSERT_TRUE(r) << k.what;
        EXPECT_EQ(r->status, k.status) << k.what;
        if (k.status == 403) { EXPECT_EQ(r->body.find("<html"), std::string::npos) << k.what; }
    }
    // The foreign-origin refusal holds for the bridge too.
    auto r = post(prefix + "/__bridge/invoke", R"({"command":"app.info"})", {{"Origin", "http://evil.example"}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 403);
}

TEST_F(BrowserServerTest, TheSecretAddressSetsACookieForRootPaths) {
    auto r = get(prefix + "/index.html");
    ASSERT_TRUE(r);
    std::string cookie = r->get_header_value("Set-Cookie");
    EXPECT_NE(cookie.find("aq_key=" + server.secret()), std::string::npos);
    EXPECT_NE(cookie.find("HttpOnly"), std::string::npos);
    EXPECT_NE(cookie.find("SameSite=Strict"), std::string::npos);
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
    auto wrongMethod = get(prefix + "/__bridge/invoke");
    ASSERT_TRUE(wrongMethod);
    EXPECT_EQ(wrongMethod->status, 405);
}

TEST_F(BrowserServerTest, EventsArriveOverServerSentEvents) {
    std::promise<std::string> got;
    std::atomic<bool> opened{false};
    std::thread reader([&] {
        auto c = client();
        std::string buffer;
        bool done = false;
        c.Get((prefix + "/__bridge/events").c_str(), [&](const char* data, size_t n) {
            buffer.append(data, n);
            opened = true;
            auto pos = buffer.find("data: ");
            if (pos != std::string::npos && buffer.find("\n\n", pos) != std::string::npos) {
                got.set_value(buffer.substr(pos + 6, buffer.find("\n\n", pos) - pos - 6));
                done = true;
                return false;
            }
            return true;
        });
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

TEST_F(BrowserServerTest, StopEndsOpenEventStreams) {
    std::atomic<bool> opened{false};
    auto reading = std::async(std::launch::async, [&] {
        auto c = client();
        c.Get((prefix + "/__bridge/events").c_str(), [&](const char*, size_t) {
            opened = true;
            return true;
        });
        return true;
    });
    while (!opened) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    server.stop();
    EXPECT_EQ(reading.wait_for(std::chrono::seconds(5)), std::future_status::ready);
}

}  // namespace
}  // namespace aq
