// What goes on the wire: headers, field order, the session id, the device string.
#include <regex>

#include "app/gateway_acts.h"
#include "app/network_state.h"
#include "client_fixture.h"
#include "test_server.h"

namespace aq::test {
namespace {

const char* kOk = "{\"code\":0,\"msg\":\"\",\"data\":{\"session_id\":\"s-42\"}}";

class RequestTest : public ClientFixture {};

std::vector<std::string> fieldNames(const std::string& body) {
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start <= body.size()) {
        auto amp = body.find('&', start);
        auto pair = body.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
        names.push_back(pair.substr(0, pair.find('=')));
        if (amp == std::string::npos) break;
        start = amp + 1;
    }
    return names;
}

TEST_F(RequestTest, FixedHeadersFieldOrderAndCommonFields) {
    TestServer server(
        [](const httplib::Request&, httplib::Response& res) { res.set_content(kOk, "application/json"); });
    connect(server.url());
    users->setTokens("acc-1", "ref-1");

    std::optional<GatewayResult> out;
    loginByPass(*gateway, toast(), "13800000000", "secret", "", [&](const GatewayResult& r) { out = r; });
    wait([&] { return out.has_value(); });
    ASSERT_TRUE(out->ok) << out->error;

    auto seen = server.seen();
    ASSERT_EQ(seen.size(), 1u);
    const auto& req = seen[0];
    EXPECT_EQ(req.method, "POST");
    EXPECT_EQ(req.path, "/apis/api_gateway.php");
    EXPECT_EQ(req.header("X-Requested-With"), "XMLHttpRequest");
    EXPECT_EQ(req.header("Accept"), "application/json");
    EXPECT_EQ(req.header("Content-Type"), "application/x-www-form-urlencoded; charset=UTF-8");
    EXPECT_EQ(req.header("sessionid"), "null");  // not known yet, still sent
    EXPECT_EQ(fieldNames(req.body), (std::vector<std::string>{"act", "username", "password", "codeCaptcha",
                                                              "accessToken", "refreshToken", "ver", "deviceInfo"}));
    auto field = [&](const char* name) { return req.params.find(name)->second; };
    EXPECT_EQ(field("act"), "loginByPass");
    EXPECT_EQ(field("password"), "5ebe2294ecd0e0f08eab7690d2a6ee69");  // MD5 of "secret"
    EXPECT_EQ(field("codeCaptcha"), "");
    EXPECT_EQ(field("accessToken"), "acc-1");
    EXPECT_EQ(field("refreshToken"), "ref-1");
    EXPECT_EQ(field("ver"), "18");
    // The random query keeps caches away: a number in [0, 1).
    auto r = field("r");
    EXPECT_TRUE(std::regex_match(r, std::regex(R"(0(\.\d+)?(e-\d+)?)"))) << r;

    // Loading toast shown, then dismissed with empty settings.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].payload, (nlohmann::json{{"title", "登录中..."}, {"icon", "loading"}, {"mask", true}}));
    EXPECT_EQ(events[1].payload, nlohmann::json::object());
}

TEST_F(RequestTest, DeviceInfoTravelsTwiceEncoded) {
    TestServer server(
        [](const httplib::Request&, httplib::Response& res) { res.set_content(kOk, "application/json"); });
    connect(server.url());
    ASSERT_TRUE(call({{"act", "checkUpdate"}}).ok);
    auto req = server.seen().at(0);
    EXPECT_NE(req.body.find("deviceInfo=17000000000001234567%257C%257C--PC(1920*1080)%253AWindows%252010%2520x64"),
              std::string::npos)
        << req.body;
    // The service's first decoding still leaves the text encoded once.
    EXPECT_EQ(req.params.find("deviceInfo")->second, "17000000000001234567%7C%7C--PC(1920*1080)%3AWindows%2010%20x64");
}

TEST_F(RequestTest, SessionIdIsFetchedWithoutHeaderThenSentOnLaterCalls) {
    TestServer server(
        [](const httplib::Request&, httplib::Response& res) { res.set_content(kOk, "application/json"); });
    connect(server.url());
    gateway->ensureSessionId("app");
    wait([&] { return !gateway->sessionId().empty(); });
    EXPECT_EQ(gateway->sessionId(), "s-42");
    gateway->ensureSessionId("login");  // already held: nothing sent
    ASSERT_TRUE(call({{"act", "getWhatsNew"}}).ok);

    auto seen = server.seen();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].params.find("act")->second, "getSessionID");
    EXPECT_FALSE(seen[0].hasHeader("sessionid"));
    EXPECT_EQ(seen[1].header("sessionid"), "s-42");
}

TEST_F(RequestTest, SessionIdFailureIsRetriedByTheNextCall) {
    int calls = 0;
    TestServer server([&](const httplib::Request&, httplib::Response& res) {
        if (++calls == 1) {
            res.status = 500;
            return;
        }
        res.set_content(kOk, "application/json");
    });
    connect(server.url());
    gateway->ensureSessionId("app");
    // Let the failed exchange complete; it only logs.
    loop.runUntil([] { return false; }, std::chrono::milliseconds(500));
    EXPECT_EQ(server.seen().size(), 1u);
    EXPECT_EQ(gateway->sessionId(), "");
    gateway->ensureSessionId("login");
    wait([&] { return !gateway->sessionId().empty(); });
    EXPECT_EQ(gateway->sessionId(), "s-42");
}

TEST_F(RequestTest, CaptchaIsAPlainGetWithTheSessionHeader) {
    TestServer server([](const httplib::Request& req, httplib::Response& res) {
        if (req.method == "GET") return res.set_content("PNGDATA", "image/png");
        res.set_content(kOk, "application/json");
    });
    connect(server.url());
    EXPECT_TRUE(
        std::regex_match(gateway->captchaUrl(),
                         std::regex(server.url() + R"(/apis/api_gateway\.php\?r=0(\.\d+)?(e-\d+)?&act=getCaptcha)")))
        << gateway->captchaUrl();
    gateway->ensureSessionId("login");
    wait([&] { return !gateway->sessionId().empty(); });

    std::optional<std::pair<std::string, std::string>> got;
    gateway->fetchCaptcha([&](std::string picture, std::string error) { got.emplace(picture, error); });
    wait([&] { return got.has_value(); });
    EXPECT_EQ(got->first, "PNGDATA");
    EXPECT_EQ(got->second, "");
    auto get = server.seen().at(1);
    EXPECT_EQ(get.method, "GET");
    EXPECT_EQ(get.header("sessionid"), "s-42");
    EXPECT_EQ(get.params.find("act")->second, "getCaptcha");
    EXPECT_TRUE(get.body.empty());
}

TEST_F(RequestTest, ActsSendTheirFieldsInOrder) {
    TestServer server(
        [](const httplib::Request&, httplib::Response& res) { res.set_content(kOk, "application/json"); });
    connect(server.url());
    struct Case {
        std::function<void(GatewayDone)> send;
        std::vector<std::string> fields;
        std::string loading;
    };
    auto t = toast();
    std::vector<Case> cases = {
        {[&](GatewayDone d) { sendPhoneCode(*gateway, t, "138", "ab12", d); },
         {"act", "phone", "codeCaptcha"},
         "发送中..."},
        {[&](GatewayDone d) { regNewUser(*gateway, t, "138", "pw", "ab12", "6789", d); },
         {"act", "username", "password", "codeCaptcha", "codePhone"},
         "注册中..."},
        {[&](GatewayDone d) { resetPass(*gateway, t, "138", "pw", "ab12", "6789", d); },
         {"act", "username", "password", "codeCaptcha", "codePhone"},
         "重置中..."},
        {[&](GatewayDone d) { logout(*gateway, t, d); }, {"act"}, "退出中..."},
        {[&](GatewayDone d) { refreshUser(*gateway, t, d); }, {"act"}, ""},
        {[&](GatewayDone d) { getInviteData(*gateway, t, d); }, {"act"}, "加载中..."},
        {[&](GatewayDone d) { getGongDanData(*gateway, t, d); }, {"act"}, "加载中..."},
        {[&](GatewayDone d) { postNewGongDan(*gateway, t, "标题", "内容", "建议", std::nullopt, d); },
         {"act", "Titel", "center", "type"},
         "加载中..."},
        {[&](GatewayDone d) { postReplyGongDan(*gateway, t, "7", "内容", std::nullopt, d); },
         {"act", "gid", "center"},
         "加载中..."},
        {[&](GatewayDone d) { closeGongDan(*gateway, t, "7", d); }, {"act", "gid"}, "加载中..."},
        {[&](GatewayDone d) { checkUpdate(*gateway, t, d); }, {"act"}, "加载中..."},
        {[&](GatewayDone d) { getWhatsNew(*gateway, t, d); }, {"act"}, "加载中..."},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        events.clear();
        std::optional<GatewayResult> out;
        cases[i].send([&](const GatewayResult& r) { out = r; });
        wait([&] { return out.has_value(); });
        auto req = server.seen().at(i);
        SCOPED_TRACE(req.params.find("act")->second);
        auto expected = cases[i].fields;
        for (auto common : {"accessToken", "refreshToken", "ver", "deviceInfo"}) expected.push_back(common);
        EXPECT_EQ(fieldNames(req.body), expected);
        if (cases[i].loading.empty()) {
            EXPECT_TRUE(events.empty());
        } else {
            ASSERT_EQ(events.size(), 2u);
            EXPECT_EQ(events[0].payload["title"], cases[i].loading);
        }
    }
    // The typed password itself goes to registration, not its digest.
    EXPECT_EQ(server.seen().at(1).params.find("password")->second, "pw");
}

TEST(DeviceString, DesktopForm) {
    EXPECT_EQ(buildDeviceString("16990000000005", "PC", 1366, 768, "Windows 10 x64"),
              "16990000000005%7C%7C--PC(1366*768)%3AWindows%2010%20x64");
}

TEST(UriComponent, KeepsOnlyTheUnreservedSet) {
    EXPECT_EQ(encodeUriComponent("AZaz09-_.!~*'()"), "AZaz09-_.!~*'()");
    EXPECT_EQ(encodeUriComponent(" +&=/?#%|:"), "%20%2B%26%3D%2F%3F%23%25%7C%3A");
    EXPECT_EQ(encodeUriComponent("给水"), "%E7%BB%99%E6%B0%B4");
    EXPECT_EQ(formEncode({{"a b", "1&2"}, {"c", ""}}), "a%20b=1%262&c=");
}

}  // namespace
}  // namespace aq::test

namespace aq::test {
namespace {

TEST(NetworkState, OnlyLoopbackServicesSkipTheInterfaceCheck) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"http://127.0.0.1:8787", true},    {"http://127.3.2.1", true},         {"https://[::1]:9443/apis", true},
        {"http://LOCALHOST/", true},        {"http://u:p@127.0.0.1:1/x", true}, {"https://127.example.com", false},
        {"https://api.example.com", false}, {"http://10.0.0.1:80", false},      {"http://[::2]:80", false},
    };
    for (const auto& [url, loopback] : cases) EXPECT_EQ(isLoopbackUrl(url), loopback) << url;
    EXPECT_TRUE(networkAvailableFor("http://127.0.0.1:1"));
}

}  // namespace
}  // namespace aq::test
