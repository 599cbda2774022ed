/*
 * Follows a login's token pair through its life: use, rotation, expiry and logout. Accounts come
 * from registerUser, and the gateway's clock is moved with advance, so hours and days pass without
 * waiting. Code 103 is the reply for a login that is absent or no longer valid. The digest test
 * goes past HTTP and reads the token table directly, under the service's lock.
 */
#include "harness.h"

namespace aq::gw::test {
namespace {

TEST(GatewayTokens, RefreshUserAndLogout) {
    Gateway g;
    Account a = g.registerUser("13200000001");
    Json r = g.act("refreshUser", withTokens({}, a));
    ASSERT_EQ(r["code"], 0);
    EXPECT_EQ(r["user"]["uid"], a.uid);
    // Position 0 means that the address starts with this prefix: the picture is given as a full
    // URL and not as a bare path.
    EXPECT_EQ(r["user"]["avatarPath"].get<std::string>().find("http://127.0.0.1:"), 0u);
    EXPECT_FALSE(r.contains("accessToken")) << "a fresh access token is not rotated";

    // No tokens, made-up tokens, and a genuine pair with its two halves swapped: each kind works
    // only in its own field.
    const Fields bad[] = {
        {}, {{"accessToken", "x"}, {"refreshToken", "y"}}, {{"accessToken", a.refresh}, {"refreshToken", a.access}}};
    for (const auto& f : bad) EXPECT_EQ(g.act("refreshUser", f)["code"], 103);

    r = g.act("logout", withTokens({}, a));
    EXPECT_EQ(r["code"], 0);
    EXPECT_EQ(r["msg"], "已退出登录");
    EXPECT_EQ(g.act("refreshUser", withTokens({}, a))["code"], 103);
    EXPECT_EQ(g.act("logout", withTokens({}, a))["code"], 0) << "logging out twice is harmless";
}

TEST(GatewayTokens, ExpiredAccessTokenIsRotatedOnAnyReply) {
    Gateway g;
    Account a = g.registerUser("13200000002");
    // Two hours and one second is 7201 seconds, just past the life of an access token, while the
    // refresh token remains valid.
    g.advance(2 * 3600 + 1);
    Json r = g.act("getInviteData", withTokens({}, a));
    ASSERT_EQ(r["code"], 0) << r.dump();
    ASSERT_TRUE(r.contains("accessToken"));
    Account b = a;
    b.access = r["accessToken"];
    b.refresh = r["refreshToken"];
    EXPECT_NE(b.access, a.access);
    EXPECT_NE(b.refresh, a.refresh);

    // A call already in flight with the old pair is still answered, without new tokens.
    r = g.act("refreshUser", withTokens({}, a));
    EXPECT_EQ(r["code"], 0);
    EXPECT_FALSE(r.contains("accessToken"));
    // The replaced pair is tolerated only briefly: after 61 seconds it is refused, while the new
    // pair keeps working.
    g.advance(61);
    EXPECT_EQ(g.act("refreshUser", withTokens({}, a))["code"], 103);
    EXPECT_EQ(g.act("refreshUser", withTokens({}, b))["code"], 0);

    // The refresh token must match its own access token.
    Account mixed = b;
    mixed.refresh = a.refresh;
    // The access token must expire first, because only then does the refresh token decide; here it
    // belongs to the earlier pair.
    g.advance(2 * 3600 + 1);
    EXPECT_EQ(g.act("refreshUser", withTokens({}, mixed))["code"], 103);
}

TEST(GatewayTokens, RefreshTokenEndsAfterThirtyDays) {
    Gateway g;
    Account a = g.registerUser("13200000003");
    // Both tokens are now too old, so no rotation can rescue the login and the user has to sign in
    // again.
    g.advance(30 * 24 * 3600 + 1);
    Json r = g.act("refreshUser", withTokens({}, a));
    EXPECT_EQ(r["code"], 103);
    EXPECT_EQ(r["msg"], "登录已失效，请重新登录");
}

TEST(GatewayTokens, TokensAreStoredOnlyAsDigests) {
    Gateway g;
    Account a = g.registerUser("13200000004");
    // The gateway uses the same database handle while serving requests, so direct access has to
    // hold its mutex.
    std::lock_guard lock(g.service().mu);
    auto st =
        g.service().db.prepare("SELECT count(*) FROM tokens WHERE access_hash=? OR refresh_hash=? OR access_hash=?");
    // The refresh token is bound twice, to look for it in the access column as well. A match would
    // mean that a raw token was stored.
    st.bind(a.access, a.refresh, a.refresh);
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.i64(0), 0);
}

TEST(GatewayTokens, ActsThatNeedALoginAnswer103WithoutOne) {
    Gateway g;
    // Fields such as gid are left out on purpose: the login must be checked before the rest of the
    // form, or another error would appear.
    for (const char* act : {"refreshUser", "syncOption", "getInviteData", "getGongDanData", "postNewGongDan",
                            "postReplyGongDan", "closeGongDan"}) {
        Json r = g.act(act, {{"accessToken", ""}, {"refreshToken", ""}});
        EXPECT_EQ(r["code"], 103) << act;
    }
}

}  // namespace
}  // namespace aq::gw::test
