// Hostile text in every field: each is refused with a message and the store
// keeps what it had.
#include "harness.h"

namespace aq::gw::test {
namespace {

// The second test picks entries 1 and 4 by position, so new texts belong at the end. The string
// with a NUL needs its explicit length of 20, since a plain literal would end at the NUL. "%00%27"
// turns into a NUL and a quote if it is decoded once too often.
const std::string kHostile[] = {
    "' OR '1'='1",
    "1'; DROP TABLE users; --",
    "\" OR 1=1 --",
    "13800000000' --",
    "<script>alert(1)</script>",
    "../../etc/passwd",
    std::string("13800000000\0' OR 1=1", 20),
    "\xff\xfe invalid utf-8",
    "%00%27",
};

// Counts show rows added or removed; that the account's own values survive is checked by the login
// at the end.
struct Snapshot {
    int64_t users, tokens, orders, messages, options, sms;
    bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot(Gateway& g) {
    return {g.count("users"),         g.count("tokens"),       g.count("work_orders"),
            g.count("work_messages"), g.count("user_options"), g.count("sms_codes")};
}

TEST(GatewayInjection, EveryFieldOfEveryActRefusesHostileText) {
    Gateway g;
    Account a = g.registerUser("12800000001");
    // Leaves the account with an open order. Titel and center can hold such text, as the next test
    // shows on a fresh account, yet here code 1 is expected for them too.
    ASSERT_EQ(g.act("postNewGongDan", withTokens({{"Titel", "t"}, {"center", "c"}, {"type", "其他"}}, a))["code"], 0);
    const std::string gid = g.act("getGongDanData", withTokens({}, a))["data"]["gd_info"][0];
    std::string s = g.session();
    std::string cap = g.captcha(s);

    struct Act {
        std::string name;
        Fields fields;  // valid values; each is replaced in turn
        bool login;
    };
    const Act acts[] = {
        {"loginByPass",
         {{"username", a.phone}, {"password", "0123456789abcdef0123456789abcdef"}, {"codeCaptcha", cap}},
         false},
        {"sendPhoneCode", {{"phone", "12800000002"}, {"codeCaptcha", cap}}, false},
        {"regNewUser",
         {{"username", "12800000003"}, {"password", "Passw0rd!"}, {"codeCaptcha", cap}, {"codePhone", "123456"}},
         false},
        {"resetPass",
         {{"username", a.phone}, {"password", "Passw0rd!"}, {"codeCaptcha", cap}, {"codePhone", "123456"}},
         false},
        {"getWebData", {{"paramstr", R"([{"type":"datebase","param":"nosuch"}])"}}, false},
        {"syncOption", {{"modifyTime", "1"}, {"options", R"({"decimalPlaces":2})"}}, true},
        {"postNewGongDan", {{"Titel", "t"}, {"center", "c"}, {"type", "其他"}}, true},
        {"postReplyGongDan", {{"gid", gid}}, true},
        {"closeGongDan", {{"gid", "0"}}, true},
    };
    const Snapshot before = snapshot(g);
    for (const auto& act : acts) {
        for (size_t i = 0; i < act.fields.size(); ++i) {
            for (const auto& bad : kHostile) {
                Fields f = act.fields;
                // Replaced before the tokens are added, so i still counts within the act's own
                // fields. The table has 21 fields, which makes 189 requests with the nine texts.
                f[i].second = bad;
                if (act.login) f = withTokens(f, a);
                Json r = g.act(act.name, f, s);
                EXPECT_EQ(r["code"], 1) << act.name << "." << f[i].first << " = " << bad << ": " << r.dump();
                EXPECT_FALSE(r["msg"].get<std::string>().empty());
                EXPECT_FALSE(r.contains("accessToken")) << act.name;
            }
        }
    }
    // Hostile tokens and session ids.
    for (const auto& bad : kHostile) {
        Json r = g.act("refreshUser", {{"accessToken", bad}, {"refreshToken", bad}}, bad);
        // The two texts with a NUL or broken UTF-8 are refused with 1 as invalid; the other seven
        // are expected to give 103.
        const bool invalid = bad.find('\xff') != std::string::npos || bad.find('\0') != std::string::npos;
        EXPECT_EQ(r["code"], invalid ? 1 : 103) << bad;
    }
    EXPECT_TRUE(snapshot(g) == before);
    std::string s2 = g.session();
    EXPECT_EQ(g.login(a.phone, a.password, s2, g.captcha(s2))["code"], 0) << "the account is intact";
}

TEST(GatewayInjection, FreeTextIsKeptVerbatim) {
    Gateway g;
    Account a = g.registerUser("12800000004");
    ASSERT_EQ(g.act("postNewGongDan",
                    withTokens({{"Titel", kHostile[1]}, {"center", kHostile[4]}, {"type", "其他"}}, a))["code"],
              0);
    const std::string gid = g.act("getGongDanData", withTokens({}, a))["data"]["gd_info"][0];
    std::vector<std::string> sent;
    for (const auto& text : kHostile) {
        Json r = g.act("postReplyGongDan", withTokens({{"gid", gid}, {"center", text}}, a));
        // The same two texts are refused even in free text. The other seven are kept in sent, in
        // the order of posting, for the comparison below.
        if (text.find('\xff') != std::string::npos || text.find('\0') != std::string::npos) {
            EXPECT_EQ(r["msg"], "请求中含有无效字符");
        } else {
            EXPECT_EQ(r["code"], 0) << text;
            sent.push_back(text);
        }
    }
    Json r = g.act("getGongDanData", withTokens({}, a));
    EXPECT_EQ(r["data"]["gd_info"][1], kHostile[1]);
    const Json& list = r["data"]["gd_list"];
    // The first entry is the text the order was opened with, so seven replies make eight entries
    // and reply i stands at i + 1.
    ASSERT_EQ(list.size(), sent.size() + 1);
    EXPECT_EQ(list[0][2], kHostile[4]);
    for (size_t i = 0; i < sent.size(); ++i) EXPECT_EQ(list[i + 1][2], sent[i]);
    // The title held a DROP TABLE for users; the table still has its one row.
    EXPECT_EQ(g.count("users"), 1);
}

}  // namespace
}  // namespace aq::gw::test
