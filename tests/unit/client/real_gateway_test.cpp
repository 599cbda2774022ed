// The client against the real service on loopback.
#include <httplib.h>

#include <fstream>

#include "app/gateway_acts.h"
#include "app/web_data.h"
#include "client_fixture.h"
#include "gateway_process.h"
#include "store/option_store.h"

namespace aq::test {
namespace {

using ordered_json = nlohmann::ordered_json;

class RealGatewayTest : public ClientFixture {
protected:
    void SetUp() override {
        ClientFixture::SetUp();
        service = std::make_unique<GatewayProcess>(AQ_GATEWAY_BIN, AQ_TEST_DATA_DIR, dir);
        connect(service->url());
    }
    void TearDown() override {
        service.reset();
        ClientFixture::TearDown();
    }

    template <typename Send>
    GatewayResult run(Send send) {
        std::optional<GatewayResult> out;
        send([&](const GatewayResult& r) { out = r; });
        wait([&] { return out.has_value(); });
        return out.value_or(GatewayResult{});
    }

    std::string dev(const std::string& path) {
        httplib::Client c(service->url());
        auto res = c.Get(path.c_str());
        return res && res->status == 200 ? res->body : std::string();
    }

    std::string session() {
        gateway->ensureSessionId("login");
        wait([&] { return !gateway->sessionId().empty(); });
        return gateway->sessionId();
    }

    // A captcha fetched through the client, read back from the service's dev endpoint.
    std::string solveCaptcha() {
        std::optional<std::string> picture;
        gateway->fetchCaptcha([&](std::string p, std::string error) {
            EXPECT_EQ(error, "");
            picture = p;
        });
        wait([&] { return picture.has_value(); });
        EXPECT_GT(picture->size(), 8u);
        return dev("/dev/captcha?sessionid=" + gateway->sessionId());
    }

    // Registration with captcha and SMS code; the reply's user taken as the login page does.
    void registerUser(const std::string& phone, const std::string& password) {
        session();
        std::string captcha = solveCaptcha();
        ASSERT_FALSE(captcha.empty());
        GatewayResult sms = run([&](GatewayDone d) { sendPhoneCode(*gateway, toast(), phone, captcha, d); });
        ASSERT_TRUE(sms.ok) << sms.error;
        ASSERT_EQ(sms.reply["code"], 0) << sms.reply.dump();
        std::string code = dev("/dev/sms?phone=" + phone);
        ASSERT_FALSE(code.empty());
        GatewayResult reg =
            run([&](GatewayDone d) { regNewUser(*gateway, toast(), phone, password, captcha, code, d); });
        ASSERT_TRUE(reg.ok) << reg.error;
        ASSERT_EQ(reg.reply["code"], 0) << reg.reply.dump();
        users->setUserData(reg.reply["user"]);
    }

    std::unique_ptr<GatewayProcess> service;
};

TEST_F(RealGatewayTest, ReferenceDataComesOnceThenFromTheCache) {
    session();
    std::optional<ordered_json> data;
    WebDataHooks hooks{toast(), [&](const ordered_json& r) { data = r; }, {}};
    getWebData(*gateway, *cache, {{"datebase", "pipe"}, {"calcbook", "01001"}}, hooks);
    wait([&] { return data.has_value(); });
    ASSERT_TRUE((*data)["datebase_pipe"].is_array());
    EXPECT_FALSE((*data)["datebase_pipe"].empty());
    ASSERT_TRUE((*data)["calcbook_01001"].is_string());
    EXPECT_FALSE((*data)["calcbook_01001"].get<std::string>().empty());
    ordered_json first = *data;

    // With the service gone, the same items still arrive, from the cache.
    service->stop();
    data.reset();
    getWebData(*gateway, *cache, {{"calcbook", "01001"}, {"datebase", "pipe"}}, hooks);
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ((*data)["datebase_pipe"], first["datebase_pipe"]);
    EXPECT_EQ((*data)["calcbook_01001"], first["calcbook_01001"]);

    // An item never fetched now needs the service, which is down.
    events.clear();
    data.reset();
    getWebData(*gateway, *cache, {{"calcbook", "01001"}, {"calcbook", "03002"}}, hooks);
    wait([&] { return events.size() >= 3; });
    EXPECT_EQ(events.back().payload["title"], "不能连接到服务器,请检查网络");
    EXPECT_FALSE(data.has_value());
}

TEST_F(RealGatewayTest, RegisterLoginRotateAndExpire) {
    registerUser("13912345678", "Passw0rd!");
    ASSERT_TRUE(users->isLoggedInUser());
    const std::string firstAccess = users->get().accessToken;

    GatewayResult out = run([&](GatewayDone d) { logout(*gateway, toast(), d); });
    ASSERT_TRUE(out.ok) << out.error;
    users->clearUserData();

    GatewayResult login =
        run([&](GatewayDone d) { loginByPass(*gateway, toast(), "13912345678", "Passw0rd!", "", d); });
    ASSERT_TRUE(login.ok) << login.error;
    ASSERT_EQ(login.reply["code"], 0) << login.reply.dump();
    users->setUserData(login.reply["user"]);
    ASSERT_TRUE(users->isLoggedInUser());
    EXPECT_NE(users->get().accessToken, firstAccess);

    // Past the access token's life the service renews the pair on an ordinary call.
    const UserRecord before = users->get();
    httplib::Client c(service->url());
    ASSERT_TRUE(c.Post("/dev/clock", "advance=7300", "application/x-www-form-urlencoded"));
    GatewayResult refreshed = run([&](GatewayDone d) { refreshUser(*gateway, {}, d); });
    ASSERT_TRUE(refreshed.ok) << refreshed.error;
    EXPECT_EQ(refreshed.reply["code"], 0) << refreshed.reply.dump();
    EXPECT_NE(users->get().accessToken, before.accessToken);
    EXPECT_NE(users->get().refreshToken, before.refreshToken);
    GatewayResult again = run([&](GatewayDone d) { refreshUser(*gateway, {}, d); });
    EXPECT_EQ(again.reply["code"], 0) << again.reply.dump();

    // Tokens the service does not know: the login is no longer valid.
    users->setTokens("forged-access", "forged-refresh");
    GatewayResult expired = run([&](GatewayDone d) { refreshUser(*gateway, {}, d); });
    ASSERT_TRUE(expired.ok) << expired.error;
    EXPECT_EQ(expired.reply["code"], 103) << expired.reply.dump();
}

TEST_F(RealGatewayTest, OptionSyncAndWorkOrderWithPicture) {
    registerUser("13700000001", "Secret-123");
    OptionStore options(*store);
    options.update([](Options& o) {
        o.syncOption = true;
        o.decimalPlaces = 4;
    });
    cacheSave(*cache, "option_modifyTime", 1765000000);
    GatewayResult sync = run([&](GatewayDone d) { syncOption(*gateway, options, *cache, toast(), d); });
    ASSERT_TRUE(sync.ok) << sync.error;
    EXPECT_EQ(sync.reply["code"], 0) << sync.reply.dump();
    EXPECT_EQ(options.get().decimalPlaces, 4);
    EXPECT_FALSE(cacheLoad(*cache, "option_modifyTime").is_null());

    auto picture = dir / "shot.png";
    {
        // A real (1x1) PNG, since the service may look at what it stores.
        static const unsigned char png[] = {
            0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
            0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00, 0x00, 0x00,
            0x0D, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0xF8, 0xCF, 0xC0, 0xF0, 0x1F, 0x00, 0x05, 0x00, 0x01, 0xFF,
            0x89, 0x99, 0x3D, 0x1D, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
        std::ofstream(picture, std::ios::binary).write(reinterpret_cast<const char*>(png), sizeof png);
    }
    GatewayResult types = run([&](GatewayDone d) { getGongDanData(*gateway, toast(), d); });
    ASSERT_TRUE(types.ok) << types.error;
    ASSERT_EQ(types.reply["code"], 0) << types.reply.dump();
    std::string type = "其他";
    if (types.reply["data"].contains("gd_types") && types.reply["data"]["gd_types"].is_string()) {
        std::string all = types.reply["data"]["gd_types"];
        type = all.substr(0, all.find('|'));
    }
    GatewayResult posted = run([&](GatewayDone d) {
        postNewGongDan(*gateway, toast(), "计算结果疑问", "第一行<BR>第二行", type, picture.string(), d);
    });
    ASSERT_TRUE(posted.ok) << posted.error;
    EXPECT_EQ(posted.reply["code"], 0) << posted.reply.dump();

    GatewayResult open = run([&](GatewayDone d) { getGongDanData(*gateway, toast(), d); });
    ASSERT_TRUE(open.ok) << open.error;
    ASSERT_EQ(open.reply["code"], 0);
    EXPECT_TRUE(open.reply["data"].contains("gd_info")) << open.reply.dump();
    EXPECT_NE(open.reply.dump().find("计算结果疑问"), std::string::npos) << open.reply.dump();
}

}  // namespace
}  // namespace aq::test
