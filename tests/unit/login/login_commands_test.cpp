// The login commands against real stores and a real HTTP server on loopback
// that answers as the service would, one scripted reply per act.
#include "app/login_commands.h"
#include "app/gateway_acts.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "../client/client_fixture.h"
#include "../client/test_server.h"

namespace aq {
namespace {

// 2026-12-15 23:59:59.500 UTC and half a second later.
constexpr std::int64_t kLateEvening = 1'797'379'199'500;
// 1'797'379'200'000 ms is exactly 20803 days of 86'400'000 ms, so this is the first instant of
// 2026-12-16 UTC and kLateEvening still belongs to the 15th.
constexpr std::int64_t kNextMorning = kLateEvening + 500;

// The explicit length is needed because the literal holds NUL bytes, at which a plain C string
// would end: 8 signature bytes, 4 of chunk length and 4 of chunk type make 16.
const std::string kPng("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);

// Wires the login commands to a scripted HTTP server. A test sets answers with reply(), calls a
// command with run(), then looks at the stores and, through acts(), at the requests the server
// received.
class LoginCommands : public test::ClientFixture {
protected:
    void SetUp() override {
        // Has to come first: the next line already dereferences store, which the base fixture
        // owns.
        ClientFixture::SetUp();
        options = std::make_unique<OptionStore>(*store);
        server = std::make_unique<test::TestServer>([this](const httplib::Request& req, httplib::Response& res) {
            // The same mutex is taken by reply(), since the handler looks up the map that the test
            // body fills.
            std::lock_guard lock(mutex);
            const std::string act = req.has_param("act") ? req.get_param_value("act") : "";
            // The captcha is answered from captchaBody and needs no reply() entry.
            if (act == "getCaptcha") {
                res.set_content(captchaBody, "image/png");
                return;
            }
            auto it = replies.find(act);
            if (it == replies.end()) {
                // An act nobody scripted fails with 500, and so does a request without an act.
                // FailedCallRejectsWithItsText relies on this.
                res.status = 500;
                return;
            }
            res.set_content(it->second, "application/json");
        });
        connect(server->url(), [] { return true; });
        // The time is passed as a lambda that reads the clock member, so a test moves to the next
        // day simply by assigning clock.
        page = std::make_unique<LoginPageCommands>(
            commands,
            LoginContext{*cache, *users, *options, *gateway, "http://service.test", [this] { return clock; }});
    }

    void reply(const std::string& act, const std::string& json) {
        std::lock_guard lock(mutex);
        // Replaces an earlier answer for the act and stays in force for every later request, so
        // one reply() can serve several submits.
        replies[act] = json;
    }

    // Turns a command that completes through a callback into a plain call. The completion may come
    // during invoke or later while wait runs; if none comes before wait gives up, the caller gets
    // a failed reply with the text "no completion".
    CommandReply run(const std::string& name, const nlohmann::json& args = nlohmann::json::object()) {
        std::optional<CommandReply> out;
        commands.invoke(name, args, [&](CommandReply r) { out = std::move(r); });
        wait([&] { return out.has_value(); });
        return out.value_or(CommandReply{false, nullptr, "no completion"});
    }

    // Picks the recorded requests that carry this act, in the order the server lists them, so
    // back() is the last one listed.
    std::vector<test::SeenRequest> acts(const std::string& act) {
        std::vector<test::SeenRequest> out;
        for (auto& r : server->seen())
            if (r.params.count("act") && r.params.find("act")->second == act) out.push_back(r);
        return out;
    }

    // Scripts the session reply before asking for it, then waits until the gateway holds the id.
    // Captcha tests call this first, because login.captcha fails without a session.
    void getSession() {
        reply("getSessionID", R"({"code":0,"msg":"","data":{"session_id":"S-1"}})");
        gateway->ensureSessionId("test");
        wait([&] { return !gateway->sessionId().empty(); });
    }

    // The mode selects the act that is sent: 1 loginByPass, 2 regNewUser, 3 resetPass. All the
    // fields are filled whatever the mode.
    static nlohmann::json submitArgs(int mode) {
        return {{"mode", mode},
                {"phone", "13800138000"},
                {"password", "abcd1234"},
                {"captcha", "1234"},
                {"smsCode", "567890"}};
    }

    std::int64_t clock = kLateEvening;
    std::mutex mutex;
    std::map<std::string, std::string> replies;
    std::string captchaBody = kPng;
    std::unique_ptr<OptionStore> options;
    // Declared after mutex, replies and captchaBody, so it is destroyed before them; its handler
    // uses all three through this.
    std::unique_ptr<test::TestServer> server;
    std::unique_ptr<LoginPageCommands> page;
    Commands commands;
};

TEST_F(LoginCommands, LaunchWithoutUserResetsOptionsClearsUserAndAsksForSession) {
    // Scripted before the launch, since the launch itself asks for the session.
    reply("getSessionID", R"({"code":0,"msg":"","data":{"session_id":"S-9"}})");
    options->update([](Options& o) { o.decimalPlaces = 5; });
    users->update([](UserRecord& u) {
        u.uid = "7";
        u.nickName = "半个";
    });  // no tokens: not logged in
    const auto r = run("app.launch");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.result["loggedIn"], false);
    EXPECT_EQ(options->get().decimalPlaces, Options{}.decimalPlaces);
    EXPECT_EQ(users->get(), UserRecord{});
    // The launch reply alone does not prove that the session has arrived, so the gateway is
    // watched until it holds the scripted id.
    wait([&] { return gateway->sessionId() == "S-9"; });
}

// The counterpart of the test above: with both tokens present the user counts as logged in, and
// neither the options nor the record may be touched.
TEST_F(LoginCommands, LaunchWithUserKeepsOptions) {
    options->update([](Options& o) { o.decimalPlaces = 5; });
    users->update([](UserRecord& u) {
        u.uid = "7";
        u.accessToken = "a";
        u.refreshToken = "r";
    });
    const auto r = run("app.launch");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.result["loggedIn"], true);
    EXPECT_EQ(options->get().decimalPlaces, 5);
    EXPECT_EQ(users->get().uid, "7");
}

TEST_F(LoginCommands, StateGivesLastPhoneAndWritesRedirect) {
    cacheSave(*cache, "lastLoginPhone", "13900000000");
    // The id arrives as text and must be stored as the number 1004.
    const auto r = run("login.state", {{"redirectToolId", "1004"}});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.result["phone"], "13900000000");
    EXPECT_EQ(r.result["captchaToday"], false);
    EXPECT_EQ(r.result["serviceUrl"], "http://service.test");
    EXPECT_EQ(cacheLoad(*cache, "redirect"), nlohmann::ordered_json({{"toolId", 1004}}));

    // The first call's record is removed so that the second call, which has no redirectToolId, can
    // be seen to write none.
    cacheRemove(*cache, "redirect");
    run("login.state");
    EXPECT_TRUE(cacheLoad(*cache, "redirect").is_null());
}

TEST_F(LoginCommands, CheckRemembersThePhoneOnlyWhenASubmitPasses) {
    // The phone has blanks around it so that the value saved at the end shows it was trimmed. The
    // captcha and SMS flags are absent, and the missing agreement is what gets refused.
    nlohmann::json fields = {{"phone", " 13800138000 "}, {"password", "abcd1234"}, {"agreed", false}};
    auto r = run("login.check", {{"purpose", "submit"}, {"fields", fields}});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.result["ok"], false);
    EXPECT_EQ(r.result["message"], "请阅读和勾选协议和政策");
    EXPECT_EQ(r.result["duration"], 1500);
    EXPECT_TRUE(cacheLoad(*cache, "lastLoginPhone").is_null());

    fields["agreed"] = true;
    // Passing the check for an SMS is not enough to remember the phone; the entry must still be
    // null.
    r = run("login.check", {{"purpose", "sms"}, {"fields", fields}});
    EXPECT_EQ(r.result["ok"], true);
    EXPECT_TRUE(cacheLoad(*cache, "lastLoginPhone").is_null());

    r = run("login.check", {{"purpose", "submit"}, {"fields", fields}});
    EXPECT_EQ(r.result["ok"], true);
    EXPECT_EQ(cacheLoad(*cache, "lastLoginPhone"), "13800138000");

    run("login.forgetPhone");
    EXPECT_TRUE(cacheLoad(*cache, "lastLoginPhone").is_null());
    // With nothing remembered the page gets an empty string, not null.
    EXPECT_EQ(run("login.state").result["phone"], "");
}

TEST_F(LoginCommands, LoginCodeZeroTakesTheUserAndTokens) {
    reply("loginByPass", R"({"code":0,"msg":"登录成功","accessToken":"A1","refreshToken":"R1",
        "user":{"uid":"42","userName":"13800138000","nickName":"水工","avatarPath":""}})");
    const auto r = run("login.submit", submitArgs(1));
    ASSERT_TRUE(r.ok) << r.error;
    // Compared as a whole: the page receives the code and the text, while the tokens and the user
    // record stay in the core.
    EXPECT_EQ(r.result, nlohmann::json({{"code", 0}, {"msg", "登录成功"}}));
    EXPECT_TRUE(users->isLoggedInUser());
    EXPECT_EQ(users->get().uid, "42");
    // The service's reply has no login type; the core adds it.
    EXPECT_EQ(users->get().loginType, "TEL");
    const auto sent = acts("loginByPass");
    ASSERT_EQ(sent.size(), 1u);
    // A login sends the MD5 hex of the password, whereas registration below sends it as typed.
    EXPECT_EQ(sent[0].params.find("password")->second, md5Hex("abcd1234"));
    EXPECT_EQ(sent[0].params.find("codeCaptcha")->second, "1234");
}

TEST_F(LoginCommands, LoginRefusedStoresNothing) {
    reply("loginByPass", R"({"code":1,"msg":"密码错误"})");
    const auto r = run("login.submit", submitArgs(1));
    // A refusal by the service is still a completed command: ok is true and the code carries the
    // verdict. A command fails when the call itself does.
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.result, nlohmann::json({{"code", 1}, {"msg", "密码错误"}}));
    EXPECT_EQ(users->get(), UserRecord{});
    // Code 1 must not switch the captcha on; the next test shows that 101 does.
    EXPECT_TRUE(cacheLoad(*cache, "showCaptcha").is_null());
}

TEST_F(LoginCommands, Code101AsksForTheCaptchaUntilTheEndOfTheUtcDay) {
    reply("loginByPass", R"({"code":101,"msg":"请输入图形验证码"})");
    const auto r = run("login.submit", submitArgs(1));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.result["code"], 101);
    EXPECT_EQ(cacheLoad(*cache, "showCaptcha"), nlohmann::ordered_json({{"date", "2026-12-15"}, {"show", true}}));
    EXPECT_EQ(run("login.state").result["captchaToday"], true);
    // Only 500 ms pass, but they cross midnight UTC, so yesterday's entry no longer counts.
    clock = kNextMorning;
    EXPECT_EQ(run("login.state").result["captchaToday"], false);
}

// An entry counts when its date equals the current UTC day and its flag is true. An earlier date,
// a later one, a missing date, a false flag or a value that is not an object all give false.
TEST_F(LoginCommands, CaptchaDayRuleReadsDateAndFlag) {
    struct Case {
        nlohmann::ordered_json entry;
        bool today;
    };
    const Case cases[] = {
        {{{"date", "2026-12-15"}, {"show", true}}, true},
        {{{"date", "2026-12-15"}, {"show", false}}, false},
        {{{"date", "2026-12-14"}, {"show", true}}, false},
        {{{"date", "2026-12-16"}, {"show", true}}, false},
        {{{"show", true}}, false},
        {"2026-12-15", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry.dump());
        cacheSave(*cache, "showCaptcha", c.entry);
        // Asks the rule directly with a fixed time, so the clock member plays no part here.
        EXPECT_EQ(captchaAskedToday(*cache, kLateEvening), c.today);
    }
    EXPECT_EQ(utcDate(0), "1970-01-01");
    EXPECT_EQ(utcDate(kNextMorning), "2026-12-16");
}

TEST_F(LoginCommands, RegisterSendsTheTypedPasswordAndLogsIn) {
    reply("regNewUser", R"({"code":0,"msg":"注册成功","accessToken":"A2","refreshToken":"R2",
        "user":{"uid":"43","userName":"13800138000","nickName":"","avatarPath":""}})");
    const auto r = run("login.submit", submitArgs(2));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(users->isLoggedInUser());
    const auto sent = acts("regNewUser");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].params.find("password")->second, "abcd1234");
    // The form's smsCode travels under the name codePhone.
    EXPECT_EQ(sent[0].params.find("codePhone")->second, "567890");
}

// The code of the user who invited this one travels trimmed; a blank field sends none.
TEST_F(LoginCommands, RegisterSendsTheInvitationCodeOnlyWhenGiven) {
    reply("regNewUser", R"({"code":0,"msg":"注册成功","user":{"uid":"43","userName":"13800138000"}})");
    auto args = submitArgs(2);
    args["inviteCode"] = "  Q7X2K9 ";
    ASSERT_TRUE(run("login.submit", args).ok);
    // Blanks alone trim to nothing, which must behave like the third submit, where the key is
    // missing altogether.
    args["inviteCode"] = "   ";
    ASSERT_TRUE(run("login.submit", args).ok);
    ASSERT_TRUE(run("login.submit", submitArgs(2)).ok);
    const auto sent = acts("regNewUser");
    ASSERT_EQ(sent.size(), 3u);
    ASSERT_EQ(sent[0].params.count("YQCode"), 1u);
    EXPECT_EQ(sent[0].params.find("YQCode")->second, "Q7X2K9");
    // The parameter has to be absent, not sent with an empty value.
    EXPECT_EQ(sent[1].params.count("YQCode"), 0u);
    EXPECT_EQ(sent[2].params.count("YQCode"), 0u);
}

TEST_F(LoginCommands, ResetDoesNotLogIn) {
    // The reply carries a user on purpose: even with code 0, a reset must not take it over.
    reply("resetPass", R"({"code":0,"msg":"密码已重置","user":{"uid":"44"}})");
    const auto r = run("login.submit", submitArgs(3));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.result["msg"], "密码已重置");
    EXPECT_EQ(users->get().uid, "");
}

TEST_F(LoginCommands, FailedCallRejectsWithItsText) {
    // No scripted reply: the server answers 500.
    const auto r = run("login.submit", submitArgs(1));
    // An HTTP error makes ok false, unlike a refusal with a non-zero code, and the text tells the
    // user what happened.
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "HTTP错误 500：服务器内部错误");
    // Modes 1 to 3 are the ones in use; any other number is rejected.
    EXPECT_FALSE(run("login.submit", {{"mode", 4}}).ok);
}

TEST_F(LoginCommands, SendSmsPassesCodeAndMessage) {
    reply("sendPhoneCode", R"({"code":1,"msg":"图形验证码错误"})");
    const auto r = run("login.sendSms", {{"phone", "13800138000"}, {"captcha", "9999"}});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.result, nlohmann::json({{"code", 1}, {"msg", "图形验证码错误"}}));
    const auto sent = acts("sendPhoneCode");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].params.find("codeCaptcha")->second, "9999");
}

TEST_F(LoginCommands, CaptchaNeedsASessionAndAPicture) {
    // The server would hand out a picture at once, so this failure comes from the missing session.
    auto r = run("login.captcha");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "加载图形验证码失败！");

    getSession();
    r = run("login.captcha");
    ASSERT_TRUE(r.ok) << r.error;
    // The 16 bytes of kPng give 24 Base64 characters: five full groups of three, then one byte
    // left over, hence the "==".
    EXPECT_EQ(r.result["picture"], "data:image/png;base64,iVBORw0KGgoAAAANSUhEUg==");
    const auto sent = acts("getCaptcha");
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().method, "GET");
    EXPECT_EQ(sent.back().header("sessionid"), "S-1");

    // The server goes on labelling the body image/png, so the refusal has to come from looking at
    // the bytes.
    captchaBody = "<html>not a picture</html>";
    r = run("login.captcha");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "加载图形验证码失败！");
}

TEST_F(LoginCommands, SkipNeedsTheAgreementOnce) {
    users->update([](UserRecord& u) {
        u.uid = "7";
        u.accessToken = "a";
        u.refreshToken = "r";
    });
    auto r = run("login.skip");
    // Before the agreement, skipping merely asks for the popup and leaves the logged-in user
    // alone.
    EXPECT_EQ(r.result["popup"], true);
    EXPECT_TRUE(users->isLoggedInUser());

    run("login.agree");
    // Stored as the text "true", not as a JSON boolean. Agreeing also clears the user, as a skip
    // does from then on.
    EXPECT_EQ(cacheLoad(*cache, "userAgreement"), "true");
    EXPECT_EQ(users->get(), UserRecord{});

    // A new record is put in so that the second skip has something to clear.
    users->update([](UserRecord& u) { u.uid = "8"; });
    r = run("login.skip");
    EXPECT_EQ(r.result["popup"], false);
    EXPECT_EQ(users->get(), UserRecord{});
}

}  // namespace
}  // namespace aq
