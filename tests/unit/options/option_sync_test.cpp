// When the main page syncs the options, and what goes up and comes down.
#include <httplib.h>

#include "app/gateway_acts.h"

#include "gateway_process.h"
#include "options_fixture.h"
#include "test_server.h"

namespace aq::test {
namespace {

using nlohmann::json;
using ordered_json = nlohmann::ordered_json;

void logIn(UserStore& users) {
    users.setUserData({{"uid", "7"}, {"userName", "13800000000"}, {"nickName", "n"}, {"avatarPath", ""}});
    users.setTokens("a", "r");
}

TEST_F(OptionsFixture, LeavingThePanelSyncsOnlyAfterAChangeAndOnlyWhenSwitchedOn) {
    std::string reply = R"({"code":0,"msg":"","data":{"modifyTime":1765000999,"options":{"pressureMainUnit":"KPa"}}})";
    TestServer server(
        [&](const httplib::Request&, httplib::Response& res) { res.set_content(reply, "application/json"); });
    start(server.url());
    logIn(*users);
    options->update([](Options& o) { o.syncOption = true; });

    // In and out without a change: no stamp, nothing sent.
    select(1001);
    select(4);
    EXPECT_TRUE(hooks->holdsCopy());
    select(1001);
    EXPECT_FALSE(hooks->holdsCopy());
    EXPECT_TRUE(cacheLoad(*cache, "option_modifyTime").is_null());
    EXPECT_TRUE(results.empty());

    // Sync switched off in the panel: the change is stamped, nothing is sent.
    select(4);
    run("options.set", {{"key", "syncOption"}, {"value", false}});
    run("options.step", {{"key", "decimalPlaces"}, {"delta", 1}});
    select(1001);
    waitForSyncs(1);
    EXPECT_EQ(results[0].reply, (ordered_json{{"code", 1}, {"msg", "用户设置不同步"}}));
    EXPECT_EQ(cacheLoad(*cache, "option_modifyTime"), 1765000123);
    EXPECT_TRUE(server.seen().empty());

    // Switched on again and left by the back button: stamped, sent, the reply adopted.
    clockMs += 5000;
    select(4);
    run("options.set", {{"key", "syncOption"}, {"value", true}});
    run("workArea.back");
    waitForSyncs(2);
    const auto seen = server.seen();
    ASSERT_EQ(seen.size(), 1u);
    const SeenRequest& sent = seen[0];
    EXPECT_EQ(sent.params.find("act")->second, "syncOption");
    EXPECT_EQ(sent.params.find("modifyTime")->second, "1765000128");
    EXPECT_EQ(ordered_json::parse(sent.params.find("options")->second),
              optionsToJson(Options{.decimalPlaces = 3, .syncOption = true}));
    EXPECT_EQ(options->get().pressureMainUnit, "KPa");
    EXPECT_EQ(cacheLoad(*cache, "option_modifyTime"), 1765000999);

    // Taken down: sent without comparing or stamping; never a toast.
    run("options.takeDown");
    waitForSyncs(3);
    ASSERT_EQ(server.seen().size(), 2u);
    EXPECT_EQ(server.seen()[1].params.find("modifyTime")->second, "1765000999");
    EXPECT_EQ(count("toast"), 0u);
}

TEST_F(OptionsFixture, AFailedSyncKeepsTheLocalValuesAndStamp) {
    start("http://127.0.0.1:9");  // nothing listens there
    logIn(*users);
    options->update([](Options& o) { o.syncOption = true; });
    select(4);
    run("options.set", {{"key", "pressureMainUnit"}, {"value", "mH2O"}});
    select(1001);
    waitForSyncs(1);
    EXPECT_FALSE(results[0].ok);
    EXPECT_EQ(options->get().pressureMainUnit, "mH2O");
    EXPECT_EQ(cacheLoad(*cache, "option_modifyTime"), 1765000123);
    EXPECT_EQ(count("toast"), 0u);
}

// Two machines of one user against the real service: the newer side wins.
class RealServiceSyncTest : public OptionsFixture {
protected:
    void SetUp() override {
        OptionsFixture::SetUp();
        service = std::make_unique<GatewayProcess>(AQ_GATEWAY_BIN, AQ_TEST_DATA_DIR, dir);
        start(service->url());
    }
    void TearDown() override {
        OptionsFixture::TearDown();
        service.reset();
    }
    std::string dev(const std::string& path) {
        httplib::Client c(service->url());
        auto res = c.Get(path.c_str());
        return res && res->status == 200 ? res->body : std::string();
    }
    GatewayResult call(const std::function<void(GatewayDone)>& send) {
        std::optional<GatewayResult> out;
        send([&](const GatewayResult& r) { out = r; });
        wait([&] { return out.has_value(); });
        return out.value_or(GatewayResult{});
    }
    // Registration with captcha and SMS code read from the service's dev endpoints.
    void registerUser(const std::string& phone) {
        gateway->ensureSessionId("login");
        wait([&] { return !gateway->sessionId().empty(); });
        std::optional<std::string> picture;
        gateway->fetchCaptcha([&](std::string p, std::string) { picture = p; });
        wait([&] { return picture.has_value(); });
        std::string captcha = dev("/dev/captcha?sessionid=" + gateway->sessionId());
        ASSERT_FALSE(captcha.empty());
        GatewayResult sms = call([&](GatewayDone d) { sendPhoneCode(*gateway, {}, phone, captcha, d); });
        ASSERT_EQ(sms.reply.value("code", -1), 0) << sms.reply.dump() << sms.error;
        std::string code = dev("/dev/sms?phone=" + phone);
        GatewayResult reg =
            call([&](GatewayDone d) { regNewUser(*gateway, {}, phone, "Secret-123", captcha, code, d); });
        ASSERT_EQ(reg.reply.value("code", -1), 0) << reg.reply.dump() << reg.error;
        users->setUserData(reg.reply["user"]);
    }

    std::unique_ptr<GatewayProcess> service;
};

TEST_F(RealServiceSyncTest, ChangesGoUpFromOneMachineAndComeDownOnAnother) {
    registerUser("13700000042");
    ASSERT_TRUE(users->isLoggedInUser());

    // Machine A: sync on, two options changed in the panel, panel left.
    select(4);
    run("options.set", {{"key", "syncOption"}, {"value", true}});
    run("options.set", {{"key", "decimalPlaces"}, {"value", "5"}});
    run("options.set", {{"key", "pressureMainUnit"}, {"value", "KPa"}});
    select(1001);
    waitForSyncs(1);
    ASSERT_TRUE(results[0].ok) << results[0].error;
    ASSERT_EQ(results[0].reply["code"], 0) << results[0].reply.dump();

    // Machine B: the same account, its own store, never synced (stamp 0).
    LocalStore storeB(":memory:");
    TokenProtector protectorB(dir / "b.key");
    UserStore usersB(storeB, protectorB);
    usersB.setUserData({{"uid", users->get().uid}, {"userName", users->get().userName}});
    usersB.setTokens(users->get().accessToken, users->get().refreshToken);
    Cache cacheB{storeB, {}, {}};
    GatewayConfig config;
    config.baseUrl = service->url();
    config.deviceId = [] { return std::string("17000000000009999999"); };
    GatewayClient gatewayB(loop, usersB, config);
    OptionStore optionsB(storeB);
    optionsB.update([](Options& o) { o.syncOption = true; });
    std::vector<GatewayResult> doneB;
    OptionSyncHooks hooksB(
        gatewayB, optionsB, cacheB, [this] { return clockMs + 60'000; },
        [&](const GatewayResult& r) { doneB.push_back(r); });
    hooksB.takeDown();
    wait([&] { return doneB.size() == 1; });
    ASSERT_EQ(doneB[0].reply.value("code", -1), 0) << doneB[0].reply.dump();
    EXPECT_EQ(optionsB.get().decimalPlaces, 5);
    EXPECT_EQ(optionsB.get().pressureMainUnit, "KPa");
    EXPECT_EQ(cacheLoad(cacheB, "option_modifyTime"), 1765000123);

    // B changes one later; A, taken down with its older stamp, takes B's values.
    hooksB.pageChanged(1001, 4);
    optionsB.update([](Options& o) { o.significantDigits = 6; });
    hooksB.pageChanged(4, 1001);
    wait([&] { return doneB.size() == 2; });
    EXPECT_EQ(cacheLoad(cacheB, "option_modifyTime"), 1765000183);

    run("options.takeDown");
    waitForSyncs(2);
    EXPECT_EQ(options->get().significantDigits, 6);
    EXPECT_EQ(options->get().decimalPlaces, 5);
    EXPECT_EQ(cacheLoad(*cache, "option_modifyTime"), 1765000183);
}

}  // namespace
}  // namespace aq::test
