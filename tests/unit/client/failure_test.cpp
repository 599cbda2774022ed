// Every way an exchange can go wrong ends in one fixed user-facing text.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "client_fixture.h"
#include "test_server.h"

namespace aq::test {
namespace {

struct BadReply {
    int status;
    std::string body;
    std::string expected;
};

class FailureTest : public ClientFixture {};

TEST_F(FailureTest, StatusAndBodyProblemsGiveTheirTexts) {
    const std::vector<BadReply> cases = {
        {418, "{\"code\":0}", "HTTP错误 418：未知错误"},
        {400, "", "HTTP错误 400：错误的请求"},
        {401, "", "HTTP错误 401：未授权"},
        {403, "", "HTTP错误 403：禁止访问"},
        {404, "", "HTTP错误 404：页面未找到"},
        {405, "", "HTTP错误 405：方法不被允许"},
        {408, "", "HTTP错误 408：请求超时"},
        {500, "", "HTTP错误 500：服务器内部错误"},
        {502, "", "HTTP错误 502：错误的网关"},
        {503, "", "HTTP错误 503：服务不可用"},
        {504, "", "HTTP错误 504：网关超时"},
        {505, "", "HTTP错误 505：HTTP版本不支持"},
        {201, "{\"code\":0}", "HTTP错误 201：未知错误"},
        {200, "<html>not json</html>", "返回数据解析失败"},
        {200, "", "返回数据解析失败"},
        {200, "{\"code\":0", "返回数据解析失败"},
        {200, "null", "缺少数据！"},
        {200, "false", "缺少数据！"},
        {200, "0", "缺少数据！"},
        {200, "\"\"", "缺少数据！"},
    };
    std::size_t next = 0;
    TestServer server([&](const httplib::Request&, httplib::Response& res) {
        res.status = cases[next].status;
        res.set_content(cases[next].body, "text/plain");
    });
    connect(server.url());
    for (; next < cases.size(); ++next) {
        SCOPED_TRACE("status " + std::to_string(cases[next].status) + " body " + cases[next].body);
        GatewayResult r = call({{"act", "getWhatsNew"}});
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, cases[next].expected);
    }
}

TEST_F(FailureTest, ReplyThatIsSomethingResolvesWhateverItsCode) {
    std::string body;
    TestServer server(
        [&](const httplib::Request&, httplib::Response& res) { res.set_content(body, "application/json"); });
    connect(server.url());
    for (std::string reply : {"{\"code\":1,\"msg\":\"用户名或密码错误\"}", "{\"code\":103,\"msg\":\"x\"}", "[]", "1"}) {
        body = reply;
        GatewayResult r = call({{"act", "refreshUser"}});
        EXPECT_TRUE(r.ok) << reply << " " << r.error;
        EXPECT_EQ(r.reply.dump(), nlohmann::ordered_json::parse(reply).dump());
    }
}

TEST_F(FailureTest, SlowReplyTimesOutAfterTwoSeconds) {
    TestServer server([](const httplib::Request&, httplib::Response& res) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2600));
        res.set_content("{\"code\":0,\"msg\":\"\"}", "application/json");
    });
    connect(server.url());
    GatewayResult r = call({{"act", "getWhatsNew"}}, "加载中...");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "网络请求超时,请重试");
    // The loading toast is dismissed whichever way the exchange ended.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].payload, nlohmann::json::object());
}

TEST_F(FailureTest, RefusedConnection) {
    RefusingPort port;
    connect(port.url());
    GatewayResult r = call({{"act", "getWhatsNew"}});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "不能连接到服务器,请检查网络");
}

TEST_F(FailureTest, UnresolvableHost) {
    connect("http://aqualith-no-such-host.invalid", [] { return true; });
    GatewayResult r = call({{"act", "getWhatsNew"}});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "无法解析主机名,请检查网络");
}

TEST_F(FailureTest, PeerClosingWithoutAnswerIsAPlainRequestFailure) {
    // A listener that reads the request and hangs up without a word.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    ASSERT_EQ(::listen(fd, 4), 0);
    std::thread peer([fd] {
        int c = ::accept(fd, nullptr, nullptr);
        if (c < 0) return;
        char buf[4096];
        (void)::recv(c, buf, sizeof buf, 0);
        ::close(c);
    });
    connect("http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)));
    GatewayResult r = call({{"act", "getWhatsNew"}});
    peer.join();
    ::close(fd);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "网络请求失败,请重试");
}

TEST_F(FailureTest, OfflineFailsAtOnceWithoutSending) {
    TestServer server(
        [](const httplib::Request&, httplib::Response& res) { res.set_content("{\"code\":0}", "application/json"); });
    connect(server.url(), [] { return false; });
    GatewayResult r = call({{"act", "getWhatsNew"}}, "加载中...");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "网络没有连接");
    EXPECT_TRUE(server.seen().empty());
    ASSERT_EQ(events.size(), 1u);  // the warning only; no loading toast
    EXPECT_EQ(events[0].name, "toast");
    EXPECT_EQ(events[0].payload["title"], "网络没有连接，请检查");
    EXPECT_EQ(events[0].payload["duration"], 5000);
}

}  // namespace
}  // namespace aq::test
