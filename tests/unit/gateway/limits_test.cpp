// What one address or account may create, and the purge of what has lapsed.
#include <sstream>

#include "gateway/policy.h"
#include "gateway/rate_limit.h"
#include "gateway/work_orders.h"
#include "harness.h"

namespace aq::gw::test {
namespace {

// Drives a fresh gateway per test up to each limit in policy, then one request past it, and checks
// both the refusal and the row counts in the store. Time is the gateway's own clock, moved with
// advance, so windows of an hour, a day or a week pass without waiting. Loop bounds come from the
// policy constants, and earlier requests that already counted are subtracted. The last test calls
// the staff functions straight on the store, under the service's mutex, to check how they print
// hostile text.
const char* const kBusyText = "操作太频繁，请稍后再试";

TEST(GatewayLimits, SessionsAndCaptchasPerAddress) {
    Gateway g;
    std::string s;
    for (int i = 0; i < policy::kSessionsPerAddressHour; ++i) s = g.session();
    Json r = g.act("getSessionID");
    EXPECT_EQ(r["code"], 1);
    EXPECT_EQ(r["msg"], kBusyText);
    // The refused call must leave no row behind, so the count stays at the limit.
    EXPECT_EQ(g.count("sessions"), policy::kSessionsPerAddressHour);

    // All pictures are drawn on the one session the loop above ended with, as no further session
    // can be had from this address.
    for (int i = 0; i < policy::kCaptchasPerAddressHour; ++i)
        ASSERT_EQ(g.get("/apis/api_gateway.php?act=getCaptcha", {{"sessionid", s}})->status, 200) << i;
    // A picture request is refused by HTTP status 429 with the JSON in its body, while a refused
    // act shows code 1.
    auto pic = g.get("/apis/api_gateway.php?act=getCaptcha", {{"sessionid", s}});
    EXPECT_EQ(pic->status, 429);
    EXPECT_EQ(Json::parse(pic->body)["msg"], kBusyText);

    // One second past the hour; the session itself outlives it and can draw again.
    g.advance(3601);
    EXPECT_EQ(g.act("getSessionID")["code"], 0);
    EXPECT_EQ(g.get("/apis/api_gateway.php?act=getCaptcha", {{"sessionid", s}})->status, 200);
}

TEST(GatewayLimits, SuccessfulLoginsPerAccount) {
    Gateway g;
    Account a = g.registerUser("13700000001");
    {
        // The registration counted as one; fill the rest of the day straight in the store.
        std::lock_guard lock(g.service().mu);
        // Leaves exactly one login for the day. Were the limit 10, this adds 8 rows, the
        // registration makes 9, the next login is the tenth and the one after it is refused.
        for (int i = 1; i < policy::kLoginsPerAccountDay - 1; ++i)
            recordAttempt(g.service().db, "login:ok:" + a.uid, g.service().clock.now());
    }
    // Taken after registration, so that the check below sees just the two logins: one row from the
    // first, none from the refused one.
    const int64_t tokensBefore = g.count("tokens");
    EXPECT_EQ(g.login(a.phone, a.password, g.session())["code"], 0);
    Json r = g.login(a.phone, a.password, g.session());
    EXPECT_EQ(r["code"], 1);
    EXPECT_EQ(r["msg"], kBusyText);
    EXPECT_FALSE(r.contains("accessToken"));
    EXPECT_EQ(g.count("tokens"), tokensBefore + 1);
    g.advance(24 * 3600 + 1);
    EXPECT_EQ(g.login(a.phone, a.password, g.session())["code"], 0);
}

// A day on, the access token has long expired: log in again.
void nextDay(Gateway& g, Account& a) {
    // The account is changed in place, so later calls with it carry the new tokens. A failed
    // ASSERT_EQ leaves only this helper, not the test that called it.
    g.advance(24 * 3600 + 1);
    Json r = g.login(a.phone, a.password, g.session());
    ASSERT_EQ(r["code"], 0) << r.dump();
    a.access = r["accessToken"];
    a.refresh = r["refreshToken"];
}

TEST(GatewayLimits, WorkOrdersRepliesAndPictureBytesPerUserDay) {
    Gateway g;
    Account a = g.registerUser("13700000002");
    const Fields order{{"Titel", "标题"}, {"center", "内容"}, {"type", "其他"}};
    // Asks anew on each call, so it gives the order listed first at that moment.
    auto gid = [&] { return g.act("getGongDanData", withTokens({}, a))["data"]["gd_info"][0]; };
    for (int i = 0; i < policy::kWorkOrdersPerUserDay; ++i) {
        ASSERT_EQ(g.act("postNewGongDan", withTokens(order, a))["code"], 0) << i;
        // With each order closed before the next is posted, the refusal after the loop comes while
        // none is open, and shows that closing gives nothing back.
        ASSERT_EQ(g.act("closeGongDan", withTokens({{"gid", gid()}}, a))["code"], 0) << i;
    }
    Json r = g.act("postNewGongDan", withTokens(order, a));
    EXPECT_EQ(r["msg"], kBusyText);
    EXPECT_EQ(g.count("work_orders"), policy::kWorkOrdersPerUserDay);

    nextDay(g, a);
    ASSERT_EQ(g.act("postNewGongDan", withTokens(order, a))["code"], 0);
    const std::string id = gid();
    // The order's first message counts among the day's messages.
    for (int i = 1; i < policy::kRepliesPerUserDay; ++i)
        ASSERT_EQ(g.act("postReplyGongDan", withTokens({{"gid", id}, {"center", "补充"}}, a))["code"], 0) << i;
    // Were the limit 5, the order's message and four replies would fill the day, and this fifth
    // reply would be one too many.
    r = g.act("postReplyGongDan", withTokens({{"gid", id}, {"center", "再补充"}}, a));
    EXPECT_EQ(r["msg"], kBusyText);

    nextDay(g, a);
    const auto picture = png(policy::kMaxPicture);
    // Rounds down, so what is left is less than one full picture. A budget of 20 MiB with pictures
    // of 8 MiB would fit 2, and a third would need 24.
    const int fits = static_cast<int>(policy::kAttachmentBytesPerUserDay / policy::kMaxPicture);
    for (int i = 0; i < fits; ++i)
        ASSERT_EQ(
            g.upload("postReplyGongDan", withTokens({{"gid", id}, {"center", "图"}}, a), "a.png", picture)["code"], 0)
            << i;
    r = g.upload("postReplyGongDan", withTokens({{"gid", id}, {"center", "图"}}, a), "a.png", picture);
    EXPECT_EQ(r["msg"], kBusyText);
    EXPECT_EQ(g.count("attachments"), fits);
    // Text alone still goes through: only the bytes are used up.
    EXPECT_EQ(g.act("postReplyGongDan", withTokens({{"gid", id}, {"center", "文字"}}, a))["code"], 0);
}

TEST(GatewayLimits, LapsedSessionsCaptchasAndCodesArePurged) {
    Gateway g;
    std::string s = g.session();
    ASSERT_EQ(g.act("sendPhoneCode", {{"phone", "13700000003"}, {"codeCaptcha", g.captcha(s)}}, s)["code"], 0);
    // A captcha answered correctly keeps its row, so there is one for the purge to take.
    ASSERT_EQ(g.count("captchas"), 1);
    ASSERT_EQ(g.count("sms_codes"), 1);
    // A day later the captcha, the code and the counters have lapsed; sessions live a week.
    g.advance(24 * 3600 + 1);
    g.act("getSessionID");
    EXPECT_EQ(g.count("captchas"), 0);
    EXPECT_EQ(g.count("sms_codes"), 0);
    EXPECT_EQ(g.count("attempts"), 1) << "only the new session's own count";
    // The first session is only a day old and stays beside the new one.
    EXPECT_EQ(g.count("sessions"), 2);
    // The two sessions are now nine and eight days old, both past their week, which leaves the one
    // opened next.
    g.advance(8 * 24 * 3600);
    g.act("getSessionID");
    EXPECT_EQ(g.count("sessions"), 1);
}

TEST(GatewayStaff, ListAndShowEscapeControlCharacters) {
    Gateway g;
    Account a = g.registerUser("13700000004");
    // The title would clear a terminal and move its cursor home; the content would set the window
    // title.
    ASSERT_EQ(g.act("postNewGongDan",
                    withTokens({{"Titel", "\x1b[2J\x1b[H已解决"}, {"center", "行1\r\n\x1b]0;x\x07"}, {"type", "其他"}},
                               a))["code"],
              0);
    std::lock_guard lock(g.service().mu);
    std::ostringstream list, show;
    staffList(g.service().db, list);
    auto gid = g.service().db.prepare("SELECT id FROM work_orders");
    ASSERT_TRUE(gid.step());
    ASSERT_TRUE(staffShow(g.service().db, gid.i64(0), show));
    for (const std::string& out : {list.str(), show.str()}) {
        EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
        EXPECT_EQ(out.find('\x07'), std::string::npos) << out;
        EXPECT_EQ(out.find('\r'), std::string::npos) << out;
    }
    // Only the control byte is rewritten, as a backslash, an x and two hex digits; the brackets
    // and the Chinese text around it pass unchanged.
    EXPECT_NE(list.str().find("\\x1b[2J\\x1b[H已解决"), std::string::npos) << list.str();
    EXPECT_NE(show.str().find("行1\\x0d\\x0a\\x1b]0;x\\x07"), std::string::npos) << show.str();
}

}  // namespace
}  // namespace aq::gw::test
