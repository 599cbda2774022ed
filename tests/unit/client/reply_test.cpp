// Reading the service's replies: the code, the user record and the page's answer.
#include <gtest/gtest.h>

#include "app/gateway_reply.h"

namespace aq {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

TEST(GatewayReply, CodeIsAWholeNumberOrMinusOne) {
    const struct {
        const char* reply;
        int code;
    } cases[] = {
        {R"({"code":0})", 0},    {R"({"code":101,"msg":"x"})", 101}, {R"({"code":3.0})", 3},   {R"({"code":1.5})", -1},
        {R"({"code":"0"})", -1}, {R"({"msg":"no code"})", -1},       {R"({"code":null})", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(replyCode(ordered_json::parse(c.reply)), c.code) << c.reply;
}

TEST(GatewayReply, UserComesFromTheTopOrFromData) {
    const struct {
        const char* reply;
        const char* user;
    } cases[] = {
        {R"({"code":0,"user":{"id":1},"data":{"user":{"id":2}}})", R"({"id":1})"},
        {R"({"code":0,"data":{"user":{"id":2}}})", R"({"id":2})"},
        {R"({"code":0,"user":"not a record","data":{"user":{"id":2}}})", R"({"id":2})"},
        {R"({"code":0,"data":[1,2]})", "{}"},
        {R"({"code":0})", "{}"},
    };
    for (const auto& c : cases) EXPECT_EQ(userOf(ordered_json::parse(c.reply)), json::parse(c.user)) << c.reply;
}

TEST(GatewayReply, ThePageGetsTheSummaryOrTheFailure) {
    const ordered_json reply = ordered_json::parse(R"({"code":0,"msg":"好","data":{"n":1},"user":{}})");
    EXPECT_EQ(replySummary(reply), json::parse(R"({"code":0,"msg":"好"})"));
    EXPECT_EQ(replySummary(reply, true), json::parse(R"({"code":0,"msg":"好","data":{"n":1}})"));
    EXPECT_EQ(replySummary(ordered_json::parse(R"({"msg":5})"), true), json::parse(R"({"code":-1,"msg":""})"));

    std::vector<CommandReply> got;
    auto collect = [&](CommandReply r) { got.push_back(std::move(r)); };
    replyOrReject(collect, true)(GatewayResult{true, reply, {}});
    replyOrReject(collect)(GatewayResult{false, nullptr, "网络请求超时,请重试"});
    ASSERT_EQ(got.size(), 2u);
    EXPECT_TRUE(got[0].ok);
    EXPECT_EQ(got[0].result["data"]["n"], 1);
    EXPECT_FALSE(got[1].ok);
    EXPECT_EQ(got[1].error, "网络请求超时,请重试");
}

}  // namespace
}  // namespace aq
