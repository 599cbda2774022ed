// The whole service as deploy/aqualith-service starts it: PostgreSQL, two
// gateway instances and nginx in front. Each instance is also reached on its
// own port, to show that either answers for what the other began.
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "gateway/crypto.h"
#include "gateway/db.h"
#include "harness.h"

namespace aq::gw::test {
namespace {

std::string readText(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::string s;
    std::getline(in, s);
    return s;
}

int freePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

class Service : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        run_ = new std::filesystem::path(makeTempDir("scale"));
        std::filesystem::remove_all(*run_);
        frontPort_ = freePort();
        const std::string cmd =
            "AQ_GATEWAY=" AQ_GATEWAY_BIN " AQ_DEV=1 AQ_RATE=50r/s AQ_FRONT=127.0.0.1:" + std::to_string(frontPort_) +
            " PG_OPTIONS='-c fsync=off' " AQ_DEPLOY_DIR "/aqualith-service start " + run_->string() + " >/dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }
    static void TearDownTestSuite() {
        std::system((AQ_DEPLOY_DIR "/aqualith-service stop " + run_->string()).c_str());
        delete run_;
    }

    static int instancePort(int i) { return std::stoi(readText(*run_ / ("gateway" + std::to_string(i) + ".port"))); }
    static pid_t instancePid(int i) { return std::stoi(readText(*run_ / ("gateway" + std::to_string(i) + ".pid"))); }

    // One act through the given port, as the desktop client sends it.
    static Json act(int port, const std::string& act, Fields fields, const std::string& session = "",
                    httplib::Headers extra = {}) {
        fields.insert(fields.begin(), {"act", act});
        std::string body;
        for (const auto& [k, v] : fields)
            body += (body.empty() ? "" : "&") + httplib::detail::encode_query_param(k) + "=" +
                    httplib::detail::encode_query_param(v);
        extra.emplace("sessionid", session.empty() ? "null" : session);
        httplib::Client cli("127.0.0.1", port);
        cli.set_read_timeout(30, 0);
        auto res = cli.Post("/apis/api_gateway.php", extra, body, "application/x-www-form-urlencoded");
        if (!res) return Json{{"http", 0}};
        if (res->status != 200) return Json{{"http", res->status}};
        return Json::parse(res->body);
    }
    static httplib::Result get(int port, const std::string& path, httplib::Headers h = {}) {
        httplib::Client cli("127.0.0.1", port);
        return cli.Get(path, h);
    }
    static std::string session(int port) {
        return act(port, "getSessionID", {})["data"]["session_id"].get<std::string>();
    }
    static std::string captcha(int port, const std::string& s) {
        EXPECT_EQ(get(port, "/apis/api_gateway.php?act=getCaptcha", {{"sessionid", s}})->status, 200);
        return get(port, "/dev/captcha?sessionid=" + s)->body;
    }

    static std::filesystem::path* run_;
    static int frontPort_;
};
std::filesystem::path* Service::run_;
int Service::frontPort_;

TEST_F(Service, WhatOneInstanceBeginsTheOtherFinishes) {
    const int a = instancePort(1), b = instancePort(2);
    const std::string phone = "13900000001";
    // Session and captcha drawn on A; the SMS code sent through B; registration on A.
    std::string s = session(a);
    std::string cap = captcha(a, s);
    ASSERT_EQ(cap.size(), 5u);
    EXPECT_EQ(get(b, "/dev/captcha?sessionid=" + s)->body, cap);
    ASSERT_EQ(act(b, "sendPhoneCode", {{"phone", phone}, {"codeCaptcha", cap}}, s)["code"], 0);
    const std::string code = get(a, "/dev/sms?phone=" + phone)->body;
    ASSERT_EQ(code.size(), 6u);
    // The per-phone gap counts on both.
    EXPECT_EQ(act(a, "sendPhoneCode", {{"phone", phone}, {"codeCaptcha", cap}}, s)["msg"],
              "验证码发送太频繁，请60秒后再试");
    Json reg = act(a, "regNewUser",
                   {{"username", phone}, {"password", "Passw0rd!"}, {"codeCaptcha", cap}, {"codePhone", code}}, s);
    ASSERT_EQ(reg["code"], 0) << reg.dump();
    // The code is spent on both.
    EXPECT_NE(
        act(b, "regNewUser",
            {{"username", phone}, {"password", "Passw0rd!"}, {"codeCaptcha", cap}, {"codePhone", code}}, s)["code"],
        0);

    // Log in on B; the tokens A issued and those B issued are good on either.
    std::string s2 = session(b);
    Json login = act(b, "loginByPass", {{"username", phone}, {"password", md5Hex("Passw0rd!")}}, s2);
    ASSERT_EQ(login["code"], 0) << login.dump();
    for (const Json& who : {reg, login})
        for (int port : {a, b})
            EXPECT_EQ(act(port, "refreshUser",
                          {{"accessToken", who["accessToken"]}, {"refreshToken", who["refreshToken"]}})["code"],
                      0);
    // Logged out on A, the login is gone on B.
    act(a, "logout", {{"accessToken", login["accessToken"]}, {"refreshToken", login["refreshToken"]}});
    EXPECT_EQ(
        act(b, "refreshUser", {{"accessToken", login["accessToken"]}, {"refreshToken", login["refreshToken"]}})["code"],
        103);

    // A wrong captcha answer on B spends the captcha drawn on A.
    std::string s3 = session(a);
    std::string cap3 = captcha(a, s3);
    std::string wrong = cap3 == "00000" ? "11111" : "00000";
    EXPECT_EQ(act(b, "sendPhoneCode", {{"phone", "13900000002"}, {"codeCaptcha", wrong}}, s3)["msg"],
              "图形验证码不正确，请重新输入");
    EXPECT_EQ(act(a, "sendPhoneCode", {{"phone", "13900000002"}, {"codeCaptcha", cap3}}, s3)["msg"],
              "图形验证码已失效，请刷新后重试");
}

TEST_F(Service, ALimitCountsAcrossInstancesAndTheFrontNamesTheCaller) {
    const int a = instancePort(1), b = instancePort(2);
    // Three failed logins from one session, spread over both, ask for a captcha.
    std::string s = session(a);
    const std::string phone = "13900000009";
    for (int port : {a, b, a})
        EXPECT_EQ(act(port, "loginByPass", {{"username", phone}, {"password", md5Hex("nope")}}, s)["code"], 1);
    EXPECT_EQ(act(b, "loginByPass", {{"username", phone}, {"password", md5Hex("nope")}}, s)["code"], 101);

    // Ten failures lock a phone out, landing on either instance through the
    // front; the caller each is counted against is the one nginx saw, not the
    // one the client claims.
    const std::string locked = "13900000010";
    for (int i = 0; i < 10; ++i) {
        if (i % 4 == 0) s = session(a);
        std::string cap = captcha(a, s);
        Json r =
            act(frontPort_, "loginByPass", {{"username", locked}, {"password", md5Hex("nope")}, {"codeCaptcha", cap}},
                s, {{"X-Real-IP", "203.0.113." + std::to_string(i)}});
        ASSERT_EQ(r["msg"], "手机号码或密码不正确") << i << r.dump();
    }
    for (int port : {a, b})
        EXPECT_EQ(act(port, "loginByPass", {{"username", locked}, {"password", md5Hex("nope")}}, s)["msg"],
                  "登录失败次数过多，请1小时后再试");
    auto db = openDb(readText(*run_ / "db"));
    auto claimed = db->prepare("SELECT count(*) FROM attempts WHERE bucket LIKE 'login:addr:203.%'");
    ASSERT_TRUE(claimed.step());
    EXPECT_EQ(claimed.i64(0), 0);
    auto seen = db->prepare("SELECT count(*) FROM attempts WHERE bucket='login:addr:127.0.0.1'");
    ASSERT_TRUE(seen.step());
    EXPECT_GE(seen.i64(0), 10);
}

TEST_F(Service, TheFrontBoundsAndServesFilesItself) {
    // Bodies past the largest upload, headers past 16 KiB.
    httplib::Client cli("127.0.0.1", frontPort_);
    auto big = cli.Post("/apis/api_gateway.php", std::string(9u << 20, 'a'), "application/x-www-form-urlencoded");
    ASSERT_TRUE(big);
    EXPECT_EQ(big->status, 413);
    auto longHeader = cli.Get("/download.html", {{"X-Pad", std::string(20000, 'x')}});
    ASSERT_TRUE(longHeader);
    EXPECT_EQ(longHeader->status, 400);
    // The test endpoints are not on the network side.
    EXPECT_EQ(get(frontPort_, "/dev/captcha")->status, 404);
    // The request rate per caller (50 a second here): a burst past it is
    // refused with 429 before it reaches a gateway, which would answer 400.
    std::atomic<int> limited{0}, passed{0};
    std::vector<std::thread> ts;
    for (int t = 0; t < 8; ++t)
        ts.emplace_back([&] {
            for (int i = 0; i < 40; ++i) {
                Json r = act(frontPort_, "noSuchAct", {});
                if (r.value("http", 200) == 429) ++limited;
                else if (r.value("http", 200) == 400) ++passed;
            }
        });
    for (auto& t : ts) t.join();
    EXPECT_GT(limited, 0);
    EXPECT_GT(passed, 0);
}

// Each instance keeps its own test clock: both are moved together.
TEST_F(Service, ATokenRotatedOnOneIsRefusedOnBothAfterTheGrace) {
    const int a = instancePort(1), b = instancePort(2);
    auto advance = [&](int seconds) {
        for (int port : {a, b}) {
            httplib::Client cli("127.0.0.1", port);
            ASSERT_EQ(cli.Post("/dev/clock", "advance=" + std::to_string(seconds), "application/x-www-form-urlencoded")
                          ->status,
                      200);
        }
    };
    const std::string phone = "13900000020";
    std::string s = session(a), cap = captcha(a, s);
    ASSERT_EQ(act(a, "sendPhoneCode", {{"phone", phone}, {"codeCaptcha", cap}}, s)["code"], 0);
    Json reg = act(a, "regNewUser",
                   {{"username", phone},
                    {"password", "Passw0rd!"},
                    {"codeCaptcha", cap},
                    {"codePhone", get(a, "/dev/sms?phone=" + phone)->body}},
                   s);
    ASSERT_EQ(reg["code"], 0) << reg.dump();
    const Fields old{{"accessToken", reg["accessToken"]}, {"refreshToken", reg["refreshToken"]}};

    advance(2 * 3600 + 1);  // past the access token's life
    Json rotated = act(a, "refreshUser", old);
    ASSERT_EQ(rotated["code"], 0);
    ASSERT_TRUE(rotated.contains("accessToken"));
    const Fields fresh{{"accessToken", rotated["accessToken"]}, {"refreshToken", rotated["refreshToken"]}};
    // Within the grace the old pair still works on the other instance, and is not rotated again.
    Json inFlight = act(b, "refreshUser", old);
    EXPECT_EQ(inFlight["code"], 0);
    EXPECT_FALSE(inFlight.contains("accessToken"));
    advance(61);
    for (int port : {a, b}) {
        EXPECT_EQ(act(port, "refreshUser", old)["code"], 103) << port;
        EXPECT_EQ(act(port, "refreshUser", fresh)["code"], 0) << port;
    }
}

TEST_F(Service, AKilledInstanceLosesNoAcknowledgedWrite) {
    const int a = instancePort(1);
    // Accounts to write for, one per client thread.
    constexpr int kClients = 4;
    std::vector<Json> users;
    for (int i = 0; i < kClients; ++i) {
        std::string phone = "1370000000" + std::to_string(i);
        std::string s = session(a), cap = captcha(a, s);
        ASSERT_EQ(act(a, "sendPhoneCode", {{"phone", phone}, {"codeCaptcha", cap}}, s)["code"], 0);
        Json r = act(a, "regNewUser",
                     {{"username", phone},
                      {"password", "Passw0rd!"},
                      {"codeCaptcha", cap},
                      {"codePhone", get(a, "/dev/sms?phone=" + phone)->body}},
                     s);
        ASSERT_EQ(r["code"], 0) << r.dump();
        users.push_back(r);
    }
    // Each client raises its options' stamp through the front as fast as it is
    // answered, pausing so that together they stay under the front's rate.
    using Clock = std::chrono::steady_clock;
    std::atomic<bool> stop{false}, killed{false};
    std::atomic<Clock::rep> killedAt{0};
    std::vector<int64_t> acked(kClients, 0);
    std::atomic<int> failedBefore{0}, failedLate{0}, answeredAfterKill{0};
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i)
        clients.emplace_back([&, i] {
            for (int64_t stamp = 1; !stop; ++stamp) {
                const auto started = Clock::now().time_since_epoch().count();
                Json r = act(frontPort_, "syncOption",
                             {{"modifyTime", std::to_string(stamp)},
                              {"options", R"({"decimalPlaces":)" + std::to_string(stamp % 9) + "}"},
                              {"accessToken", users[static_cast<size_t>(i)]["accessToken"]},
                              {"refreshToken", users[static_cast<size_t>(i)]["refreshToken"]}});
                if (r.value("code", -1) == 0 && r["data"]["modifyTime"] == stamp) {
                    acked[static_cast<size_t>(i)] = stamp;
                    if (killed) ++answeredAfterKill;
                } else if (!killed) {
                    ++failedBefore;
                } else if (started - killedAt >
                           std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(1)).count()) {
                    ++failedLate;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
    std::this_thread::sleep_for(std::chrono::seconds(2));
    killedAt = Clock::now().time_since_epoch().count();
    killed = true;
    ASSERT_EQ(::kill(instancePid(2), SIGKILL), 0);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    stop = true;
    for (auto& t : clients) t.join();

    EXPECT_GT(answeredAfterKill, 20) << "the other instance keeps answering";
    EXPECT_EQ(failedBefore, 0);
    // Calls in flight on the killed instance, or sent on nginx's idle connections
    // to it before it noticed, fail; a second later every call is answered.
    EXPECT_EQ(failedLate, 0);
    auto db = openDb(readText(*run_ / "db"));
    for (int i = 0; i < kClients; ++i) {
        auto st = db->prepare("SELECT modify_time FROM user_options WHERE user_id=?");
        st.bind(static_cast<int64_t>(std::stoll(users[static_cast<size_t>(i)]["user"]["uid"].get<std::string>())));
        ASSERT_TRUE(st.step());
        EXPECT_GE(st.i64(0), acked[static_cast<size_t>(i)]) << "an acknowledged write was lost";
    }
    // Pages come from nginx even with no gateway left.
    ::kill(instancePid(1), SIGKILL);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    auto page = get(frontPort_, "/download.html");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("<html"), std::string::npos);
    EXPECT_EQ(get(frontPort_, "/apis/images/avatar.png")->status, 200);
    EXPECT_EQ(act(frontPort_, "getSessionID", {})["http"], 502);
}

}  // namespace
}  // namespace aq::gw::test
