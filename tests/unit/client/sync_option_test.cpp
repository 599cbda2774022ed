// Option sync: two refusals without a request, then the service's copy adopted.
#include "app/gateway_acts.h"
#include "client_fixture.h"
#include "store/option_store.h"
#include "test_server.h"

namespace aq::test {
namespace {

using ordered_json = nlohmann::ordered_json;

// Runs syncOption against a TestServer and checks what is sent, what is adopted and what is left
// alone. The fixture adds an OptionStore over the base fixture's storage, and sync() turns the
// callback interface into a plain call. A sync needs both a logged-in user and the syncOption
// switch, so the tests set these first. The results show up in three places: the option store, its
// subscribers and the cached option_modifyTime.
class SyncOptionTest : public ClientFixture {
protected:
    // The base SetUp must run first, because the option store is built over the store it provides.
    void SetUp() override {
        ClientFixture::SetUp();
        options = std::make_unique<OptionStore>(*store);
    }
    void logIn() {
        users->setUserData({{"uid", "7"}, {"userName", "13800000000"}, {"nickName", "n"}, {"avatarPath", ""}});
        users->setTokens("a", "r");
    }
    // The answer may come at once, as in a refusal, or only after a reply; waiting on out covers
    // both.
    GatewayResult sync() {
        std::optional<GatewayResult> out;
        syncOption(*gateway, *options, *cache, toast(), [&](const GatewayResult& r) { out = r; });
        wait([&] { return out.has_value(); });
        return *out;
    }
    std::unique_ptr<OptionStore> options;
};

TEST_F(SyncOptionTest, RefusedWithoutRequestWhenLoggedOutOrOff) {
    TestServer server(
        [](const httplib::Request&, httplib::Response& res) { res.set_content("{}", "application/json"); });
    connect(server.url());
    // The switch is on here, so only the missing login can cause the first refusal; the second
    // part swaps the two conditions.
    options->update([](Options& o) { o.syncOption = true; });
    GatewayResult loggedOut = sync();
    EXPECT_TRUE(loggedOut.ok);
    EXPECT_EQ(loggedOut.reply["code"], 1);

    logIn();
    options->update([](Options& o) { o.syncOption = false; });
    GatewayResult off = sync();
    EXPECT_TRUE(off.ok);
    EXPECT_EQ(off.reply, (ordered_json{{"code", 1}, {"msg", "用户设置不同步"}}));
    EXPECT_TRUE(server.seen().empty());
}

TEST_F(SyncOptionTest, SendsRecordAndAdoptsTheServiceCopy) {
    std::string reply;
    TestServer server(
        [&](const httplib::Request&, httplib::Response& res) { res.set_content(reply, "application/json"); });
    connect(server.url());
    logIn();
    options->update([](Options& o) {
        o.syncOption = true;
        o.decimalPlaces = 3;
    });
    cacheSave(*cache, "option_modifyTime", 1765000000);
    int notified = 0;
    // Subscribed after the setup update, so that change is not counted.
    options->subscribe([&](const Options&) { ++notified; });

    // The options arrive as JSON text; unknown names are ignored.
    reply = R"({"code":0,"msg":"","data":{"modifyTime":"1765000500",)"
            R"("options":"{\"decimalPlaces\":5,\"pressureMainUnit\":\"KPa\",\"noSuchOption\":1}"}})";
    GatewayResult r = sync();
    ASSERT_TRUE(r.ok) << r.error;

    auto req = server.seen().at(0);
    EXPECT_EQ(req.params.find("act")->second, "syncOption");
    EXPECT_EQ(req.params.find("modifyTime")->second, "1765000000");
    auto sent = ordered_json::parse(req.params.find("options")->second);
    EXPECT_EQ(sent, optionsToJson(Options{.decimalPlaces = 3, .syncOption = true}));
    // The parsed params do not keep the order of the fields, so it is checked in the raw body.
    EXPECT_LT(req.body.find("modifyTime="), req.body.find("options="));

    EXPECT_EQ(options->get().decimalPlaces, 5);
    EXPECT_EQ(options->get().pressureMainUnit, "KPa");
    // Two options changed in one sync, yet subscribers hear of it once.
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(cacheLoad(*cache, "option_modifyTime"), 1765000500);

    // Same values again: nothing to assign, no notification; an object works as well as text.
    reply = R"({"code":0,"msg":"","data":{"modifyTime":"soon","options":{"decimalPlaces":5}}})";
    ASSERT_TRUE(sync().ok);
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(cacheLoad(*cache, "option_modifyTime"), 0);  // not numeric
}

TEST_F(SyncOptionTest, UnreadableOrIncompleteRepliesChangeNoOption) {
    std::string reply;
    TestServer server(
        [&](const httplib::Request&, httplib::Response& res) { res.set_content(reply, "application/json"); });
    connect(server.url());
    logIn();
    options->update([](Options& o) { o.syncOption = true; });
    const Options before = options->get();

    // The options text does not parse, but the time beside it is still stored: 42.
    reply = R"({"code":0,"msg":"","data":{"modifyTime":42,"options":"{broken"}})";
    ASSERT_TRUE(sync().ok);
    EXPECT_EQ(options->get(), before);
    EXPECT_EQ(cacheLoad(*cache, "option_modifyTime"), 42);

    // Without modifyTime the readable decimalPlaces of 7 is not adopted either, and the cached
    // time stays 42.
    reply = R"({"code":0,"msg":"","data":{"options":{"decimalPlaces":7}}})";  // no modifyTime
    ASSERT_TRUE(sync().ok);
    // A non-zero code makes the client pass over data that is otherwise complete.
    reply = R"({"code":1,"msg":"no","data":{"modifyTime":50,"options":{"decimalPlaces":7}}})";
    GatewayResult refused = sync();
    EXPECT_EQ(refused.reply["msg"], "no");
    EXPECT_EQ(options->get(), before);
    EXPECT_EQ(cacheLoad(*cache, "option_modifyTime"), 42);
}

}  // namespace
}  // namespace aq::test
