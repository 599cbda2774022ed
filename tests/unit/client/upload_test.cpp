// Work orders with a picture go out as multipart uploads.
#include <fstream>

#include "app/gateway_acts.h"
#include "client_fixture.h"
#include "test_server.h"

namespace aq::test {
namespace {

// Posts work orders through postNewGongDan to a TestServer and checks the form of the request.
// With a picture the fields travel as multipart parts, without one as ordinary form fields. post()
// waits for the callback and returns its result, and writePicture() puts the attachment in the
// fixture's directory. The last two tests cover an attachment that cannot be read, which stops the
// request, and an offline report, which does not.
class UploadTest : public ClientFixture {
protected:
    std::string writePicture(const std::string& name, const std::string& bytes) {
        auto path = dir / name;
        // Binary mode keeps line-end bytes as they are, which the byte comparison of the upload
        // relies on.
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
    GatewayResult post(const std::optional<std::string>& picture) {
        std::optional<GatewayResult> out;
        postNewGongDan(*gateway, toast(), "标题 1", "第一行<BR>第二行", "建议", picture,
                       [&](const GatewayResult& r) { out = r; });
        wait([&] { return out.has_value(); });
        return *out;
    }
};

// One reply serves both the session request and the post.
const char* kSessionOk = R"({"code":0,"msg":"","data":{"session_id":"s-1"}})";

TEST_F(UploadTest, MultipartCarriesFieldsCommonFieldsAndTheFile) {
    TestServer server(
        [](const httplib::Request&, httplib::Response& res) { res.set_content(kSessionOk, "application/json"); });
    connect(server.url());
    users->setTokens("acc", "ref");
    // A session id is obtained first, so the missing sessionid header below is due to the upload
    // and not to having none. This is request 0, which makes the upload request 1.
    gateway->ensureSessionId("app");
    wait([&] { return !gateway->sessionId().empty(); });

    // The length is given because the text holds a zero byte, where a plain conversion would stop.
    // The 16 are eight bytes before the zero, the zero, six letters and the literal's own
    // terminator.
    std::string bytes("\x89PNG\r\n\x1a\n\0binary", 16);
    GatewayResult r = post(writePicture("shot.png", bytes));
    ASSERT_TRUE(r.ok) << r.error;

    auto req = server.seen().at(1);
    EXPECT_FALSE(req.hasHeader("sessionid"));
    EXPECT_FALSE(req.hasHeader("X-Requested-With"));
    auto auth = req.header("Authorization");
    // Both forms are accepted, as the trailing space may be trimmed when the header is parsed.
    EXPECT_TRUE(auth == "bearer " || auth == "bearer") << auth;  // nothing after the word
    auto part = [&](const char* name) {
        auto it = req.files.find(name);
        return it == req.files.end() ? std::string("<missing>") : it->second.content;
    };
    EXPECT_EQ(part("act"), "postNewGongDan");
    EXPECT_EQ(part("Titel"), "标题 1");
    EXPECT_EQ(part("center"), "第一行<BR>第二行");
    EXPECT_EQ(part("type"), "建议");
    EXPECT_EQ(part("accessToken"), "acc");
    EXPECT_EQ(part("refreshToken"), "ref");
    EXPECT_EQ(part("ver"), "18");
    // Multipart does not encode again: the service sees the device string encoded once.
    EXPECT_EQ(part("deviceInfo"), "17000000000001234567%7C%7C--PC(1920*1080)%3AWindows%2010%20x64");
    auto file = req.files.find("file");
    ASSERT_NE(file, req.files.end());
    EXPECT_EQ(file->second.filename, "shot.png");
    EXPECT_EQ(file->second.content, bytes);
}

TEST_F(UploadTest, WithoutPictureItIsAPlainRequest) {
    TestServer server(
        [](const httplib::Request&, httplib::Response& res) { res.set_content(kSessionOk, "application/json"); });
    connect(server.url());
    ASSERT_TRUE(post(std::nullopt).ok);
    auto req = server.seen().at(0);
    EXPECT_TRUE(req.files.empty());
    // No session id was requested in this test, and the header then carries the text "null".
    EXPECT_EQ(req.header("sessionid"), "null");
    EXPECT_EQ(req.params.find("Titel")->second, "标题 1");
}

TEST_F(UploadTest, UnreadableAttachment) {
    TestServer server(
        [](const httplib::Request&, httplib::Response& res) { res.set_content(kSessionOk, "application/json"); });
    connect(server.url());
    // The file is never written, so reading it fails before anything is sent.
    GatewayResult r = post((dir / "missing.png").string());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "上传附件失败,请检查附件");
    EXPECT_TRUE(server.seen().empty());
}

TEST_F(UploadTest, OfflineWarnsButStillSends) {
    TestServer server(
        [](const httplib::Request&, httplib::Response& res) { res.set_content(kSessionOk, "application/json"); });
    // The second argument reports the network as down, yet the server is reachable, so the post
    // can still succeed.
    connect(server.url(), [] { return false; });
    GatewayResult r = post(writePicture("a.png", "png"));
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(server.seen().size(), 1u);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0].payload["title"], "网络没有连接，请检查");
}

}  // namespace
}  // namespace aq::test
