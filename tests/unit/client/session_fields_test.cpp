// Tokens and the work-order reply flag that replies hand back.
#include "client_fixture.h"
#include "test_server.h"

namespace aq::test {
namespace {

// Checks how tokens and a flag carried in a reply change the stored user state. Two table tests
// seed the user store, hand a parsed reply straight to adoptSessionFields and read the store back,
// with no server involved. The last test sends real requests to a TestServer, so it also covers
// the gateway adopting a reply, using the result in its next request and leaving it in storage.
class SessionFieldsTest : public ClientFixture {};

TEST_F(SessionFieldsTest, TokensAreReplacedTogetherOnlyByANewAccessToken) {
    struct Case {
        const char* reply;
        const char* access;
        const char* refresh;
    };
    const std::vector<Case> cases = {
        {R"({"code":0,"accessToken":"a2","refreshToken":"r2"})", "a2", "r2"},
        {R"({"code":0,"accessToken":"a1","refreshToken":"r9"})", "a1", "r1"},  // same access: nothing changes
        {R"({"code":0,"accessToken":"","refreshToken":"r9"})", "a1", "r1"},
        {R"({"code":0,"refreshToken":"r9"})", "a1", "r1"},
        {R"({"code":0,"accessToken":null})", "a1", "r1"},
        {R"({"code":103,"accessToken":"a3","refreshToken":"r3"})", "a3", "r3"},  // any reply may rotate
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        // Seeded again for each row: with a2 left over from the first row, the second row's a1
        // would count as a new token and bring r9 in with it.
        users->setTokens("a1", "r1");
        adoptSessionFields(*users, nlohmann::ordered_json::parse(c.reply));
        EXPECT_EQ(users->get().accessToken, c.access);
        EXPECT_EQ(users->get().refreshToken, c.refresh);
    }
}

TEST_F(SessionFieldsTest, ReplyFlagIsSetButNeverCleared) {
    struct Case {
        bool stored;
        const char* flag;
        bool expected;
    };
    // The flag text is pasted in as raw JSON, so "\"1\"" gives the string "1" while "1" gives a
    // number, and both must set the flag.
    const std::vector<Case> cases = {
        {false, "1", true},      {false, "true", true},   {false, "\"1\"", true}, {true, "0", true},
        {true, "false", true},   {true, "\"\"", true},    {true, "null", true},   {false, "0", false},
        {false, "false", false}, {false, "\"0\"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("stored ") + (c.stored ? "true" : "false") + ", reply " + c.flag);
        users->setHaveGDReply(c.stored);
        adoptSessionFields(*users,
                           nlohmann::ordered_json::parse(std::string(R"({"code":0,"haveGDReply":)") + c.flag + "}"));
        EXPECT_EQ(users->get().haveGDReply, c.expected);
    }
}

TEST_F(SessionFieldsTest, RotationReachesTheStoreAndTheNextRequest) {
    int n = 0;
    TestServer server([&](const httplib::Request&, httplib::Response& res) {
        ++n;
        // Only the first reply brings tokens and a set flag. The later 0 must leave the flag true.
        if (n == 1)
            return res.set_content(
                R"({"code":0,"msg":"","accessToken":"new-a","refreshToken":"new-r","haveGDReply":1})",
                "application/json");
        res.set_content(R"({"code":0,"msg":"","haveGDReply":0})", "application/json");
    });
    connect(server.url());
    users->setTokens("old-a", "old-r");
    // The calls run one after the other, so the first reply is adopted before the second request
    // is built.
    ASSERT_TRUE(call({{"act", "refreshUser"}}).ok);
    ASSERT_TRUE(call({{"act", "refreshUser"}}).ok);
    auto seen = server.seen();
    EXPECT_EQ(seen[1].params.find("accessToken")->second, "new-a");
    EXPECT_EQ(seen[1].params.find("refreshToken")->second, "new-r");
    EXPECT_TRUE(users->get().haveGDReply);

    // Persisted: a store reopened over the same storage sees the new tokens.
    UserStore reread(*store, *protector);
    EXPECT_EQ(reread.get().accessToken, "new-a");
    EXPECT_EQ(reread.get().refreshToken, "new-r");
}

}  // namespace
}  // namespace aq::test
