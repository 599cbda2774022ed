/*
 * Tests the work orders users open with the support staff: opening, replying, attaching pictures
 * and closing. Users act through HTTP requests carrying their tokens, while staff answers are
 * written straight to the store through staffReply. A user has at most one open order, and its id,
 * the first element of gd_info, is needed for replies and for closing. Fetching the order also
 * marks staff answers as seen, so the place of such calls in a test matters.
 */
#include <sstream>

#include "gateway/work_orders.h"
#include "harness.h"

namespace aq::gw::test {
namespace {

// Needs an open order, since the id is read from the first element of gd_info, where it is sent as
// text. The fetch also clears the haveGDReply flag.
int64_t openGid(Gateway& g, const Account& a) {
    Json r = g.act("getGongDanData", withTokens({}, a));
    return std::stoll(r["data"]["gd_info"][0].get<std::string>());
}

// Bypasses HTTP and therefore takes the service's lock before touching its database and clock. The
// result is false when the order is already closed; the text written to out is dropped.
bool staffReplies(Gateway& g, int64_t gid, const std::string& text) {
    std::lock_guard lock(g.service().mu);
    std::ostringstream out;
    return staffReply(g.service().db, gid, text, nullptr, g.service().clock.now(), out);
}

TEST(GatewayWorkOrders, OpenReplyStaffAnswerAndClose) {
    Gateway g;
    Account a = g.registerUser("13100000001");
    Json r = g.act("getGongDanData", withTokens({}, a));
    ASSERT_EQ(r["code"], 0);
    EXPECT_EQ(r["data"]["gd_list"].size(), 0u);
    EXPECT_EQ(r["data"]["gd_types"], "功能需求|计算问题|使用咨询|账号问题|其他");

    r = g.act("postNewGongDan",
              withTokens({{"Titel", "计算书 问题"}, {"center", "第一行<BR><BR>第三行"}, {"type", "计算问题"}}, a));
    ASSERT_EQ(r["code"], 0) << r.dump();
    // The form is valid in itself, so the order still open is the only reason to refuse it.
    r = g.act("postNewGongDan", withTokens({{"Titel", "又一个"}, {"center", "内容"}, {"type", "其他"}}, a));
    EXPECT_EQ(r["msg"], "您有未关闭的工单，请关闭后再发起新工单");

    r = g.act("getGongDanData", withTokens({}, a));
    // This refers into r, so everything needed from it, the gid included, must be read before r is
    // assigned again.
    const Json& info = r["data"]["gd_info"];
    ASSERT_EQ(info.size(), 5u);
    EXPECT_EQ(info[1], "计算书 问题");
    EXPECT_EQ(info[2], 1) << "waiting for a reply";
    EXPECT_EQ(info[3].get<std::string>().size(), 19u);
    EXPECT_EQ(info[4], "计算问题");
    ASSERT_EQ(r["data"]["gd_list"].size(), 1u);
    EXPECT_EQ(r["data"]["gd_list"][0][0], "user");
    EXPECT_EQ(r["data"]["gd_list"][0][2], "第一行<BR><BR>第三行");
    // The fourth element tells whether the message has a picture: 0 here, 1 in the attachment
    // test.
    EXPECT_EQ(r["data"]["gd_list"][0][3], 0);
    EXPECT_EQ(r["haveGDReply"], 0);
    const int64_t gid = std::stoll(info[0].get<std::string>());

    r = g.act("postReplyGongDan", withTokens({{"gid", std::to_string(gid)}, {"center", "补充"}}, a));
    EXPECT_EQ(r["code"], 0);
    // Two spaces count as empty, so the text is judged without its surrounding blanks.
    r = g.act("postReplyGongDan", withTokens({{"gid", std::to_string(gid)}, {"center", "  "}}, a));
    EXPECT_EQ(r["msg"], "反馈内容不能为空");

    // The line break in the staff text comes back as <BR>, the form that users' own messages use.
    ASSERT_TRUE(staffReplies(g, gid, "已收到\n请稍候"));
    r = g.act("refreshUser", withTokens({}, a));
    EXPECT_EQ(r["haveGDReply"], 1) << "raised on any reply after staff answered";
    r = g.act("getGongDanData", withTokens({}, a));
    EXPECT_EQ(r["data"]["gd_info"][2], 2) << "new message";
    EXPECT_EQ(r["data"]["gd_list"].back()[0], "admin");
    EXPECT_EQ(r["data"]["gd_list"].back()[2], "已收到<BR>请稍候");
    // The flag dropped because the order was fetched just before; refreshUser alone had left it
    // raised.
    EXPECT_EQ(g.act("refreshUser", withTokens({}, a))["haveGDReply"], 0) << "seen now";

    r = g.act("closeGongDan", withTokens({{"gid", std::to_string(gid)}}, a));
    EXPECT_EQ(r["code"], 0);
    // Closing returns the type list as well, the same one that an account without an order
    // receives.
    EXPECT_EQ(r["data"]["gd_types"], "功能需求|计算问题|使用咨询|账号问题|其他");
    EXPECT_EQ(g.act("getGongDanData", withTokens({}, a))["data"]["gd_list"].size(), 0u);
    EXPECT_EQ(g.act("closeGongDan", withTokens({{"gid", std::to_string(gid)}}, a))["msg"], "工单不存在或已关闭");
    // A closed order takes no more messages from either side; staff get false where the user gets
    // a refusal.
    EXPECT_FALSE(staffReplies(g, gid, "too late"));
}

TEST(GatewayWorkOrders, NewOrderRefusals) {
    Gateway g;
    Account a = g.registerUser("13100000002");
    struct Case {
        std::string title, content, type, msg;
    };
    // Each case spoils one field and leaves the others valid, so the message names the rule under
    // test. The title has 101 characters against a limit of 100. 功能 is only the start of a known
    // type, and the joined pair consists of two known ones: a type must equal one whole entry of
    // the list.
    const Case cases[] = {
        {"", "内容", "其他", "工单标题不能为空"},
        {std::string(101, 'a'), "内容", "其他", "工单标题不能超过100个字"},
        {"标题", "内容", "", "工单类型不能为空"},
        {"标题", "内容", "功能", "工单类型不正确"},
        {"标题", "内容", "其他|功能需求", "工单类型不正确"},
        {"标题", " ", "其他", "工单内容不能为空"},
        {"标题", std::string(8001, 'x'), "其他", "工单内容过长"},
    };
    for (const auto& c : cases) {
        Json r = g.act("postNewGongDan", withTokens({{"Titel", c.title}, {"center", c.content}, {"type", c.type}}, a));
        EXPECT_EQ(r["code"], 1) << c.msg;
        EXPECT_EQ(r["msg"], c.msg);
    }
    EXPECT_EQ(g.count("work_orders"), 0);

    // The longest content the page allows, in Chinese with line breaks, percent-encoded
    // by the client to about 18 KB.
    std::string longest;
    // Every 50th step adds a break, giving 40 of them and 1960 characters. Each character takes 3
    // bytes, or 9 once encoded, and each <BR> takes 8 encoded, so 1960 * 9 + 40 * 8 = 17960 bytes.
    for (int i = 0; i < 2000; ++i) longest += i % 50 == 49 ? std::string("<BR>") : std::string("水");
    Json r = g.act("postNewGongDan", withTokens({{"Titel", "长内容"}, {"center", longest}, {"type", "其他"}}, a));
    EXPECT_EQ(r["code"], 0) << r.dump();
}

TEST(GatewayWorkOrders, PicturesAreCheckedBySizeAndContent) {
    Gateway g;
    Account a = g.registerUser("13100000003");
    Fields f = withTokens({{"Titel", "截图"}, {"center", "见附件"}, {"type", "其他"}}, a);
    struct Case {
        std::string bytes, msg;
    };
    // All are sent as a.png, so the name cannot win acceptance; the content decides. The last size
    // is 5 * 1024 * 1024 + 1 = 5242881, one byte over the limit.
    const Case cases[] = {
        {"", "附件为空，请重新选择图片"},
        {"MZ\x90\x00 not a picture", "附件只能是PNG、JPEG、GIF或WebP图片"},
        {"<svg xmlns='http://www.w3.org/2000/svg'/>", "附件只能是PNG、JPEG、GIF或WebP图片"},
        {png((5u << 20) + 1), "附件不能超过5MB"},
    };
    for (const auto& c : cases) {
        Json r = g.upload("postNewGongDan", f, "a.png", c.bytes);
        EXPECT_EQ(r["msg"], c.msg);
    }
    // A refused picture refuses the whole order, so no order is left behind without its
    // attachment.
    EXPECT_EQ(g.count("work_orders"), 0);

    // Exactly 5242880 bytes is still allowed, so the limit is inclusive.
    Json r = g.upload("postNewGongDan", f, "a.png", png(5u << 20));
    ASSERT_EQ(r["code"], 0) << r.dump();
    r = g.act("getGongDanData", withTokens({}, a));
    EXPECT_EQ(r["data"]["gd_list"][0][3], 1);
    const std::string gid = r["data"]["gd_info"][0];
    // The first bytes are a JPEG signature followed by filler, which is enough: the check goes by
    // the signature and does not decode the picture.
    r = g.upload("postReplyGongDan", withTokens({{"gid", gid}, {"center", "再一张"}}, a), "b.jpg",
                 std::string("\xFF\xD8\xFF\xE0") + std::string(100, 'j'), "image/jpeg");
    EXPECT_EQ(r["code"], 0) << r.dump();
    EXPECT_EQ(g.count("attachments"), 2);

    // Far beyond any picture: refused before the body is read.
    r = g.upload("postReplyGongDan", withTokens({{"gid", gid}, {"center", "x"}}, a), "c.png", png(9u << 20));
    // Nine megabytes is stopped at the HTTP level with a status, unlike the 5 MB rule, which
    // answers with a message. The count below stays at the opening message and one reply.
    EXPECT_EQ(r["http"], 413);
    EXPECT_EQ(g.count("work_messages"), 2);
}

TEST(GatewayWorkOrders, AnotherUsersOrderIsUnknown) {
    Gateway g;
    Account a = g.registerUser("13100000004");
    Account b = g.registerUser("13100000005");
    ASSERT_EQ(
        g.act("postNewGongDan", withTokens({{"Titel", "A的工单"}, {"center", "内容"}, {"type", "其他"}}, a))["code"],
        0);
    const std::string gid = std::to_string(openGid(g, a));
    // The id is real but belongs to the other account. The answer is the same as for a closed
    // order, so it does not reveal that the id exists.
    Json r = g.act("postReplyGongDan", withTokens({{"gid", gid}, {"center", "插话"}}, b));
    EXPECT_EQ(r["msg"], "工单不存在或已关闭");
    r = g.act("closeGongDan", withTokens({{"gid", gid}}, b));
    EXPECT_EQ(r["msg"], "工单不存在或已关闭");
    EXPECT_EQ(g.act("getGongDanData", withTokens({}, b))["data"]["gd_list"].size(), 0u);
    EXPECT_EQ(g.count("work_messages"), 1);
    // Neither attempt changed anything for the owner, whose order is still open under the same id.
    EXPECT_EQ(openGid(g, a), std::stoll(gid));
}

}  // namespace
}  // namespace aq::gw::test
