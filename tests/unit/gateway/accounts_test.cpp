/*
 * Drives the account side of the gateway over real HTTP: sessions, captchas, SMS codes,
 * registration, login and password reset. Each test starts its own Gateway with its own database,
 * so row counts, failure counts and send limits begin at zero. The usual path is a session, a
 * captcha for that session, sendPhoneCode with the captcha's text, then regNewUser or resetPass
 * with the code that was sent. Refusals are told apart by the reply's code and its exact message,
 * and time limits are crossed with advance instead of waiting. Tests that read the database
 * directly hold the service's mutex.
 */
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "gateway/crypto.h"
#include "harness.h"

namespace aq::gw::test {
namespace {

// Binary mode and a whole-buffer copy give the bytes exactly as the service wrote them.
std::string readAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(GatewaySession, SessionIdsAreLongRandomAndStoredHashed) {
    Gateway g;
    std::string a = g.session(), b = g.session();
    EXPECT_EQ(a.size(), 32u);
    EXPECT_NE(a, b);
    // The server thread lives in this process and shares the database, so the mutex is held while
    // the statement is in use. Gateway::count takes the same mutex, so calling it below this line
    // would lock twice from one thread. The lock is declared after g and is therefore released
    // before the gateway shuts down.
    std::lock_guard lock(g.service().mu);
    // The raw id is looked up in the hash column; a match would mean the id was written unhashed.
    auto st = g.service().db.prepare("SELECT count(*) FROM sessions WHERE id_hash=?");
    st.bind(a);
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.i64(0), 0) << "the session id itself must not be stored";
}

TEST(GatewayCaptcha, PictureIsABoundPngAndUnknownSessionsGetNone) {
    Gateway g;
    std::string s = g.session();
    auto pic = g.get("/apis/api_gateway.php?r=0.1&act=getCaptcha", {{"sessionid", s}});
    ASSERT_TRUE(pic);
    ASSERT_EQ(pic->status, 200);
    EXPECT_EQ(pic->get_header_value("Content-Type"), "image/png");
    // A PNG starts with an 8-byte signature, then the IHDR chunk's 4-byte length and 4-byte type,
    // so width sits at offset 16 and height at 20. More than 24 bytes keeps both reads below
    // inside the body.
    ASSERT_GT(pic->body.size(), 24u);
    EXPECT_EQ(pic->body.substr(0, 8), "\x89PNG\r\n\x1a\n");
    // Width and height from the IHDR chunk: 120 x 40.
    auto be32 = [&](size_t at) {
        // Going through unsigned char stops sign extension where char is signed: 0x89 would
        // otherwise widen to 0xFFFFFF89 and spoil the sum. A width of 120 arrives as the bytes 00
        // 00 00 78.
        auto u = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(pic->body[i])); };
        return u(at) << 24 | u(at + 1) << 16 | u(at + 2) << 8 | u(at + 3);
    };
    EXPECT_EQ(be32(16), 120u);
    EXPECT_EQ(be32(20), 40u);

    auto text = g.get("/dev/captcha?sessionid=" + s);
    ASSERT_EQ(text->status, 200);
    EXPECT_EQ(text->body.size(), 5u);
    // Without a sessionid the endpoint gives the newest captcha of the whole service, which here
    // can only be this session's.
    EXPECT_EQ(g.get("/dev/captcha")->body, text->body) << "the last captcha issued";

    // An empty header, the literal "null" that Gateway::act sends when it has no session, and an
    // id of the right length that was never issued.
    for (std::string bad : {"", "null", "0123456789abcdef0123456789abcdef"}) {
        auto res = g.get("/apis/api_gateway.php?act=getCaptcha", {{"sessionid", bad}});
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 403) << bad;
        EXPECT_EQ(Json::parse(res->body)["code"], 1);
    }
}

TEST(GatewayCaptcha, WrongAnswerSpendsItRightAnswerCoversFollowUps) {
    Gateway g;
    std::string s = g.session();
    std::string cap = g.captcha(s);
    // The wrong text keeps the captcha's length and differs from it even when the captcha happens
    // to be 00000.
    std::string wrong = cap == "00000" ? "11111" : "00000";

    Json r = g.act("sendPhoneCode", {{"phone", "13800000001"}, {"codeCaptcha", wrong}}, s);
    EXPECT_EQ(r["code"], 1);
    EXPECT_EQ(r["msg"], "图形验证码不正确，请重新输入");
    // The right text no longer helps: the wrong guess spent the captcha.
    r = g.act("sendPhoneCode", {{"phone", "13800000001"}, {"codeCaptcha", cap}}, s);
    EXPECT_EQ(r["msg"], "图形验证码已失效，请刷新后重试");
    // Neither refused request may leave a code behind.
    EXPECT_EQ(g.count("sms_codes"), 0);

    // A captcha of one session does not serve another.
    std::string other = g.session();
    // The wrong guess used up the first captcha, so s needs a new one before its text can be tried
    // from another session.
    cap = g.captcha(s);
    r = g.act("sendPhoneCode", {{"phone", "13800000001"}, {"codeCaptcha", cap}}, other);
    EXPECT_EQ(r["code"], 1);

    cap = g.captcha(s);
    r = g.act("sendPhoneCode", {{"phone", "13800000001"}, {"codeCaptcha", cap}}, s);
    EXPECT_EQ(r["code"], 0) << r.dump();
    // One captcha text is used for both the SMS request and the registration, because a person
    // types it once for the whole form.
    r = g.act("regNewUser",
              {{"username", "13800000001"},
               {"password", "Passw0rd!"},
               {"codeCaptcha", cap},
               {"codePhone", g.smsCode("13800000001")}},
              s);
    EXPECT_EQ(r["code"], 0) << "the same captcha serves the registration: " << r.dump();
    // Registration spends it.
    r = g.act("sendPhoneCode", {{"phone", "13800000002"}, {"codeCaptcha", cap}}, s);
    EXPECT_EQ(r["msg"], "图形验证码已失效，请刷新后重试");
}

TEST(GatewayCaptcha, ExpiresAndIsRequiredForSms) {
    Gateway g;
    std::string s = g.session();
    Json r = g.act("sendPhoneCode", {{"phone", "13800000001"}, {"codeCaptcha", ""}}, s);
    EXPECT_EQ(r["msg"], "请输入图形验证码");
    std::string cap = g.captcha(s);
    // The text is correct but 601 seconds old, so the reply must speak of expiry and not of a
    // wrong answer.
    g.advance(601);
    r = g.act("sendPhoneCode", {{"phone", "13800000001"}, {"codeCaptcha", cap}}, s);
    EXPECT_EQ(r["msg"], "图形验证码已失效，请刷新后重试");
}

TEST(GatewaySms, CodeGoesToAPrivateOutboxAndIsLimited) {
    Gateway g;
    std::string s = g.session();
    std::string cap = g.captcha(s);
    Json r = g.act("sendPhoneCode", {{"phone", "13800000009"}, {"codeCaptcha", cap}}, s);
    ASSERT_EQ(r["code"], 0);
    EXPECT_EQ(r["msg"], "验证码已发送，请注意查收");
    std::string code = g.smsCode("13800000009");
    EXPECT_EQ(code.size(), 6u);
    auto outbox = g.dir() / "sms-outbox.log";
    std::string log = readAll(outbox);
    EXPECT_NE(log.find("13800000009"), std::string::npos);
    EXPECT_NE(log.find(code), std::string::npos);
    struct stat st {};
    // The outbox holds phone numbers and codes in plain text, so its mode matters. The mask 0777
    // drops the file type bits, and 0600 leaves reading and writing to the owner alone.
    ASSERT_EQ(::stat(outbox.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The clock has not moved since the first send. The captcha still holds, so the refusal comes
    // from the 60-second wait per phone.
    r = g.act("sendPhoneCode", {{"phone", "13800000009"}, {"codeCaptcha", cap}}, s);
    EXPECT_EQ(r["msg"], "验证码发送太频繁，请60秒后再试");
    // Ten a day per phone, whatever the sessions.
    for (int i = 1; i < 10; ++i) {
        g.advance(61);
        std::string si = g.session();
        r = g.act("sendPhoneCode", {{"phone", "13800000009"}, {"codeCaptcha", g.captcha(si)}}, si);
        ASSERT_EQ(r["code"], 0) << i << r.dump();
    }
    g.advance(61);
    std::string si = g.session();
    // The eleventh send comes 610 seconds after the first and meets the daily limit, which has a
    // different message from the 60-second wait.
    r = g.act("sendPhoneCode", {{"phone", "13800000009"}, {"codeCaptcha", g.captcha(si)}}, si);
    EXPECT_EQ(r["msg"], "操作太频繁，请稍后再试");
}

TEST(GatewayRegister, FullFlowAndRefusals) {
    Gateway g;
    Account a = g.registerUser("13900000001");
    EXPECT_EQ(a.access.size(), 64u);
    EXPECT_EQ(a.refresh.size(), 64u);
    EXPECT_FALSE(a.uid.empty());

    struct Case {
        std::string phone, password, codePhone, msg;
    };
    std::string s = g.session();
    std::string cap = g.captcha(s);
    ASSERT_EQ(g.act("sendPhoneCode", {{"phone", "13900000002"}, {"codeCaptcha", cap}}, s)["code"], 0);
    std::string good = g.smsCode("13900000002");
    std::string wrong = good == "000000" ? "111111" : "000000";
    // Each row spoils one field and keeps the others valid, so the message shows which check
    // refused it. The phones are one with ten digits and one that does not start with 1. The
    // 21-character password gets the same message as the short one. The Chinese password has eight
    // characters but 24 bytes in UTF-8, and must still get the message about allowed characters.
    const Case cases[] = {
        {"1390000000", "Passw0rd!", good, "手机号码不正确"},
        {"23900000002", "Passw0rd!", good, "手机号码不正确"},
        {"13900000002", "short", good, "密码不能小于8位"},
        {"13900000002", std::string(21, 'a'), good, "密码不能小于8位"},
        {"13900000002", "pass word1", good, "密码只能由A-Za-z0-9`~!?@#$%^&*-_组成"},
        {"13900000002", "密码密码密码密码", good, "密码只能由A-Za-z0-9`~!?@#$%^&*-_组成"},
        {"13900000002", "Passw0rd!", wrong, "手机验证码不正确或已过期"},
    };
    // One captcha serves the send, these seven refusals and the registration below, nine requests
    // in all. That is more than the five a captcha covers, so refusals over the format cannot all
    // count against it.
    for (const auto& c : cases) {
        Json r = g.act(
            "regNewUser",
            {{"username", c.phone}, {"password", c.password}, {"codeCaptcha", cap}, {"codePhone", c.codePhone}}, s);
        EXPECT_EQ(r["code"], 1) << c.phone << " " << c.password;
        EXPECT_EQ(r["msg"], c.msg) << c.phone << " " << c.password;
    }
    EXPECT_EQ(g.count("users"), 1);
    Json r =
        g.act("regNewUser",
              {{"username", "13900000002"}, {"password", "Passw0rd!"}, {"codeCaptcha", cap}, {"codePhone", good}}, s);
    EXPECT_EQ(r["code"], 0) << "one wrong code does not spend it: " << r.dump();
    EXPECT_EQ(r["user"]["userName"], "13900000002");
    // The default nickname is 用户 followed by the last four digits of the phone.
    EXPECT_EQ(r["user"]["nickName"], "用户0002");

    // A second account on the same phone is refused.
    s = g.session();
    cap = g.captcha(s);
    // registerUser already had a code sent to this phone, so the 60-second wait must pass before
    // another send.
    g.advance(61);
    // Sending succeeds even though the phone is registered; the refusal comes only from
    // regNewUser.
    ASSERT_EQ(g.act("sendPhoneCode", {{"phone", "13900000001"}, {"codeCaptcha", cap}}, s)["code"], 0);
    r = g.act("regNewUser",
              {{"username", "13900000001"},
               {"password", "Other0000"},
               {"codeCaptcha", cap},
               {"codePhone", g.smsCode("13900000001")}},
              s);
    EXPECT_EQ(r["msg"], "该手机号码已注册，请直接登录");
    EXPECT_EQ(g.count("users"), 2);
    EXPECT_EQ(g.login("13900000001", "Passw0rd!", s)["code"], 0) << "old password still holds";
}

TEST(GatewayRegister, SmsCodeIsSingleUseExpiresAndDiesAfterFiveWrongTries) {
    Gateway g;
    std::string s = g.session();
    std::string cap = g.captcha(s);
    // cap is captured by reference, so each later call uses whichever captcha was assigned last.
    auto reg = [&](const std::string& phone, const std::string& code) {
        return g.act("regNewUser",
                     {{"username", phone}, {"password", "Passw0rd!"}, {"codeCaptcha", cap}, {"codePhone", code}}, s);
    };
    ASSERT_EQ(g.act("sendPhoneCode", {{"phone", "13700000001"}, {"codeCaptcha", cap}}, s)["code"], 0);
    std::string code = g.smsCode("13700000001");
    // 301 seconds outlive the SMS code but not the captcha, so the message is the one about the
    // phone code. The same step also clears the wait before the next send.
    g.advance(301);
    EXPECT_EQ(reg("13700000001", code)["msg"], "手机验证码不正确或已过期");

    cap = g.captcha(s);
    ASSERT_EQ(g.act("sendPhoneCode", {{"phone", "13700000001"}, {"codeCaptcha", cap}}, s)["code"], 0);
    code = g.smsCode("13700000001");
    std::string wrong = code == "000000" ? "111111" : "000000";
    for (int i = 0; i < 3; ++i) EXPECT_EQ(reg("13700000001", wrong)["code"], 1);
    // The captcha covers five requests; take a fresh one for the rest.
    cap = g.captcha(s);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(reg("13700000001", wrong)["code"], 1);
    // Three and two wrong tries make five, after which even the right code gets the message for a
    // wrong or expired one.
    EXPECT_EQ(reg("13700000001", code)["msg"], "手机验证码不正确或已过期");
    EXPECT_EQ(g.count("users"), 0);
}

TEST(GatewayLogin, RightAndWrongPasswordsAndTheCaptchaDemand) {
    Gateway g;
    Account a = g.registerUser("13600000001");
    std::string s = g.session();
    Json r = g.login(a.phone, a.password, s);
    ASSERT_EQ(r["code"], 0);
    EXPECT_EQ(r["msg"], "登录成功");
    EXPECT_EQ(r["user"]["uid"], a.uid);
    EXPECT_EQ(r["accessToken"].get<std::string>().size(), 64u);
    EXPECT_NE(r["accessToken"], a.access) << "each login has its own tokens";

    for (int i = 0; i < 3; ++i) {
        r = g.login(a.phone, "wrongpass1", s);
        EXPECT_EQ(r["code"], 1);
        EXPECT_EQ(r["msg"], "手机号码或密码不正确");
    }
    // Now the account has failed too often: without a captcha, 101, even with the right password.
    std::string fresh = g.session();
    r = g.login(a.phone, a.password, fresh);
    EXPECT_EQ(r["code"], 101);
    EXPECT_EQ(r["msg"], "请输入图形验证码");
    r = g.login(a.phone, a.password, fresh, g.captcha(fresh));
    EXPECT_EQ(r["code"], 0) << r.dump();
    // A success clears the account's count.
    EXPECT_EQ(g.login(a.phone, a.password, g.session())["code"], 0);

    // An unknown account answers exactly like a wrong password.
    r = g.login("13600009999", a.password, g.session());
    EXPECT_EQ(r["msg"], "手机号码或密码不正确");
    // The password must arrive as the MD5 hex, not as typed.
    r = g.act("loginByPass", {{"username", a.phone}, {"password", a.password}, {"codeCaptcha", ""}}, g.session());
    EXPECT_EQ(r["code"], 1);
}

TEST(GatewayLogin, SessionThatFailedTooOftenNeedsACaptchaForAnyAccount) {
    Gateway g;
    Account a = g.registerUser("13600000002");
    std::string s = g.session();
    // Three different phones fail once each, so no account collects three failures, but the
    // session does.
    for (const char* phone : {"13600000011", "13600000012", "13600000013"})
        EXPECT_EQ(g.login(phone, "whatever1", s)["code"], 1);
    EXPECT_EQ(g.login(a.phone, a.password, s)["code"], 101);
    EXPECT_EQ(g.login(a.phone, a.password, g.session())["code"], 0);
}

TEST(GatewayLogin, BruteForceLocksThePhoneForAnHour) {
    Gateway g;
    Account a = g.registerUser("13600000003");
    // A new session and a solved captcha on every try keep the captcha demand out of the way. Each
    // guess therefore reaches the password check, and the ten failures add up on the phone alone.
    for (int i = 0; i < 10; ++i) {
        std::string s = g.session();
        Json r = g.login(a.phone, "guess" + std::to_string(1000 + i), s, g.captcha(s));
        ASSERT_EQ(r["code"], 1) << i;
    }
    std::string s = g.session();
    // The right password with a valid captcha is still refused while the lock holds.
    Json r = g.login(a.phone, a.password, s, g.captcha(s));
    EXPECT_EQ(r["msg"], "登录失败次数过多，请1小时后再试");
    EXPECT_FALSE(r.contains("accessToken"));
    g.advance(3601);
    s = g.session();
    r = g.login(a.phone, a.password, s, g.captcha(s));
    EXPECT_EQ(r["code"], 0) << r.dump();
}

TEST(GatewayLogin, ManyFailuresFromOneAddressLockIt) {
    Gateway g;
    // Malformed passwords fail without hashing, so thirty tries are quick.
    for (int i = 0; i < 30; ++i) {
        std::string s = g.session();
        g.act("loginByPass",
              {{"username", "1350000" + std::to_string(1000 + i)}, {"password", "x"}, {"codeCaptcha", ""}}, s);
    }
    Json r = g.login("13500009999", "Passw0rd!", g.session());
    EXPECT_EQ(r["msg"], "登录失败次数过多，请1小时后再试");
}

TEST(GatewayReset, NewPasswordWorksOldOneAndOldLoginsDoNot) {
    Gateway g;
    Account a = g.registerUser("13400000001");
    std::string s = g.session();
    std::string cap = g.captcha(s);
    // The registration has just sent a code to this phone; without the step the next send would
    // hit the 60-second wait.
    g.advance(61);
    ASSERT_EQ(g.act("sendPhoneCode", {{"phone", a.phone}, {"codeCaptcha", cap}}, s)["code"], 0);
    Json r = g.act(
        "resetPass",
        {{"username", a.phone}, {"password", "N3wPassword"}, {"codeCaptcha", cap}, {"codePhone", g.smsCode(a.phone)}},
        s);
    ASSERT_EQ(r["code"], 0) << r.dump();
    EXPECT_EQ(r["msg"], "密码重置成功，请使用新密码登录");
    EXPECT_EQ(g.login(a.phone, a.password, g.session())["code"], 1);
    EXPECT_EQ(g.login(a.phone, "N3wPassword", g.session())["code"], 0);
    // These tokens date from the registration. A reset must end logins made before it, which
    // refreshUser reports as 103.
    EXPECT_EQ(g.act("refreshUser", withTokens({}, a))["code"], 103);

    // Resetting an unknown phone is refused after the code check.
    s = g.session();
    cap = g.captcha(s);
    ASSERT_EQ(g.act("sendPhoneCode", {{"phone", "13400000002"}, {"codeCaptcha", cap}}, s)["code"], 0);
    r = g.act("resetPass",
              {{"username", "13400000002"},
               {"password", "N3wPassword"},
               {"codeCaptcha", cap},
               {"codePhone", g.smsCode("13400000002")}},
              s);
    EXPECT_EQ(r["msg"], "该手机号码未注册");
}

TEST(GatewayAccounts, PasswordsAreStoredAsArgon2idOfTheLoginDigest) {
    Gateway g;
    Account a = g.registerUser("13300000001", "Secret123");
    std::lock_guard lock(g.service().mu);
    auto st = g.service().db.prepare("SELECT pass_hash FROM users WHERE phone=?");
    st.bind(a.phone);
    ASSERT_TRUE(st.step());
    std::string hash = st.text(0);
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(hash.rfind("$argon2id$", 0), 0u);
    EXPECT_EQ(hash.find("Secret123"), std::string::npos);
    // The client sends the MD5 hex of the password, so that digest is what Argon2id hashes;
    // verifying the typed text would fail.
    EXPECT_TRUE(passwordVerify(hash, md5Hex("Secret123")));
}

}  // namespace
}  // namespace aq::gw::test
