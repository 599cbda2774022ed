// The invitation page's commands against the real service.
#include "pages_fixture.h"

namespace aq::test {
namespace {

using json = nlohmann::json;

using InviteCommandsTest = ServicePagesTest;

TEST_F(InviteCommandsTest, LoggedOutShowsDefaultsWithoutAskingTheService) {
    // Answered once, so the service is in its loop before it is stopped;
    // from then on any request would fail with a toast.
    ASSERT_TRUE(call({{"act", "getSessionID"}}).ok);
    service->stop();
    json r = invoke("invite.load");
    EXPECT_FALSE(r.contains("toast"));
    EXPECT_EQ(r["record"]["loggedIn"], false);
    EXPECT_EQ(r["record"]["YQCode"], "");
    EXPECT_EQ(r["record"]["YQURL"], "https://aqualith.example");
    EXPECT_FALSE(r["record"]["YQTip"].get<std::string>().empty());
    EXPECT_EQ(r["record"]["YQSuccessNum"], "0");
    EXPECT_EQ(r["record"]["YQData"], json::array());
    EXPECT_EQ(invoke("invite.text")["text"],
              "发现超好用的Aqualith！快速通道：https://aqualith.example 支持多平台，专业计算一键搞定～");

    invoke("invite.loginOffer");
    EXPECT_EQ(cacheLoad(*cache, "redirect").dump(), R"({"toolId":3})");
}

TEST_F(InviteCommandsTest, CodeLinkAndUsersWhoRegisteredWithTheCode) {
    registerUser("13900000011");
    json r = invoke("invite.load");
    ASSERT_FALSE(r.contains("toast")) << r.dump();
    const std::string code = r["record"]["YQCode"];
    const std::string url = r["record"]["YQURL"];
    EXPECT_FALSE(code.empty());
    EXPECT_NE(url.find(code), std::string::npos);
    EXPECT_EQ(r["record"]["YQSuccessNum"], "0");
    const std::string text = invoke("invite.text")["text"];
    EXPECT_NE(text.find("链接：" + url + " 邀请码：" + code), std::string::npos) << text;

    const UserRecord inviter = users->get();
    users->clearUserData();
    registerUser("13900000012", code);
    users->update([&](UserRecord& u) { u = inviter; });

    r = invoke("invite.load");
    EXPECT_EQ(r["record"]["YQSuccessNum"], "1");
    ASSERT_EQ(r["record"]["YQData"].size(), 1u);
    const json& row = r["record"]["YQData"][0];
    EXPECT_EQ(row["username"], "用户0012");
    EXPECT_EQ(row["time"].get<std::string>().size(), 19u);
    EXPECT_EQ(row["date"], row["time"].get<std::string>().substr(0, 10));

    // Refused: the service's message, and the defaults stay.
    users->setTokens("forged", "forged");
    r = invoke("invite.load");
    EXPECT_FALSE(r["toast"]["title"].get<std::string>().empty());
    EXPECT_EQ(r["record"]["YQCode"], "");
    EXPECT_EQ(r["record"]["YQURL"], "https://aqualith.example");
}

}  // namespace
}  // namespace aq::test
