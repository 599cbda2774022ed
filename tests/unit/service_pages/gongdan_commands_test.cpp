// The work-order page's commands against the real service: a whole order's
// life, the form kept across a login, and the pictures that may not go out.
#include <fstream>

#include "app/gongdan.h"
#include "pages_fixture.h"

namespace aq::test {
namespace {

using json = nlohmann::json;

class GongDanCommandsTest : public ServicePagesTest {
protected:
    int open() { return invoke("gongdan.open")["page"].get<int>(); }
};

TEST_F(GongDanCommandsTest, OrderFromSubmitToStaffAnswerReplyAndClose) {
    registerUser("13900000001");
    const int page = open();

    json r = invoke("gongdan.load", {{"page", page}});
    EXPECT_EQ(r["state"]["tab"], "new");
    EXPECT_EQ(r["state"]["order"], nullptr);
    EXPECT_EQ(r["state"]["types"], json({"功能需求", "计算问题", "使用咨询", "账号问题", "其他"}));
    EXPECT_EQ(r["form"]["type"], "功能需求");
    EXPECT_FALSE(r.contains("alert"));

    r = invoke("gongdan.tab", {{"page", page}, {"tab", "detail"}});
    EXPECT_EQ(r["state"]["notice"], "暂无处理中的工单！");
    r = invoke("gongdan.tab", {{"page", page}, {"tab", "new"}});
    EXPECT_EQ(r["state"]["notice"], "");

    // Checks stop at the first empty field.
    r = invoke("gongdan.submit", {{"page", page}, {"title", ""}, {"type", "其他"}, {"content", "x"}});
    EXPECT_EQ(r["toast"]["title"], "工单标题不能为空");
    r = invoke("gongdan.submit", {{"page", page}, {"title", "t"}, {"type", "其他"}, {"content", ""}});
    EXPECT_EQ(r["toast"]["title"], "工单内容不能为空");

    r = invoke("gongdan.attach",
               {{"page", page}, {"name", "/tmp/泵房.png"}, {"size", kPng.size()}, {"data", base64(kPng)}});
    EXPECT_EQ(r["state"]["attachment"]["new"], " 附件：泵房.png");
    r = invoke("gongdan.submit",
               {{"page", page}, {"title", "水泵扬程"}, {"type", "计算问题"}, {"content", "第一行\n\n第二行  末尾"}});
    EXPECT_EQ(r["alert"], "工单已提交，客服会尽快回复您");
    EXPECT_EQ(r["form"], json({{"title", ""}, {"type", "功能需求"}, {"content", ""}}));
    EXPECT_EQ(r["replyCleared"], true);
    const json& st = r["state"];
    EXPECT_EQ(st["tab"], "detail");
    EXPECT_EQ(st["attachment"]["new"], "");
    ASSERT_TRUE(st["order"].is_object());
    const std::string gid = st["order"]["id"];
    EXPECT_EQ(st["order"]["title"], "水泵扬程");
    EXPECT_EQ(st["order"]["type"], "计算问题");
    EXPECT_EQ(st["order"]["stateText"], "等待回复");
    ASSERT_EQ(st["order"]["list"].size(), 1u);
    EXPECT_EQ(st["order"]["list"][0]["content"], "第一行\n\n第二行 末尾") << "two breaks in a row, blanks collapsed";
    EXPECT_EQ(st["order"]["list"][0]["hasAttachment"], 1);
    EXPECT_EQ(r["scrollToEnd"], false);

    r = invoke("gongdan.tab", {{"page", page}, {"tab", "new"}});
    EXPECT_EQ(r["state"]["notice"], "请关闭已有工单后，再发起新的工单！");
    invoke("gongdan.tab", {{"page", page}, {"tab", "detail"}});

    staffReply(gid, "请提供管径\n和流量");
    r = invoke("gongdan.load", {{"page", page}});
    EXPECT_EQ(r["state"]["order"]["stateText"], "有新消息");
    ASSERT_EQ(r["state"]["order"]["list"].size(), 2u);
    EXPECT_EQ(r["state"]["order"]["list"][1]["type"], "admin");
    EXPECT_EQ(r["state"]["order"]["list"][1]["content"], "请提供管径\n和流量");
    EXPECT_EQ(r["scrollToEnd"], true);

    r = invoke("gongdan.reply", {{"page", page}, {"content", ""}});
    EXPECT_EQ(r["toast"]["title"], "反馈内容不能为空");
    invoke("gongdan.attach", {{"page", page}, {"name", "b.png"}, {"size", kPng.size()}, {"data", base64(kPng)}});
    r = invoke("gongdan.reply", {{"page", page}, {"content", "DN50\n2 L/s"}});
    EXPECT_EQ(r["toast"]["title"], "回复成功");
    EXPECT_EQ(r["replyCleared"], true);
    EXPECT_EQ(r["state"]["attachment"]["detail"], "");
    ASSERT_EQ(r["state"]["order"]["list"].size(), 3u);
    EXPECT_EQ(
        r["state"]["order"]["list"][2],
        json({{"type", "user"}, {"time", "2026-12-31 23:59:59"}, {"content", "DN50\n2 L/s"}, {"hasAttachment", 1}}));
    // The service keeps what was shown locally.
    r = invoke("gongdan.load", {{"page", page}});
    EXPECT_EQ(r["state"]["order"]["list"][2]["content"], "DN50\n2 L/s");
    EXPECT_EQ(r["state"]["order"]["list"][2]["hasAttachment"], 1);

    r = invoke("gongdan.closeOrder", {{"page", page}});
    EXPECT_EQ(r["toast"]["title"], "工单已关闭");
    EXPECT_EQ(r["closed"], true);
    r = invoke("gongdan.closed", {{"page", page}});
    EXPECT_EQ(r["state"]["tab"], "new");
    EXPECT_EQ(r["state"]["order"], nullptr);
    EXPECT_EQ(r["form"]["type"], "功能需求");
    EXPECT_EQ(r["state"]["types"].size(), 5u);
    r = invoke("gongdan.closeOrder", {{"page", page}});
    EXPECT_EQ(r["toast"]["title"], "工单ID无效，无法关闭");
}

// A guest is asked to log in, not refused by the service.
TEST_F(GongDanCommandsTest, GuestGetsTheFormWithoutAskingTheService) {
    const int page = open();
    json r = invoke("gongdan.load", {{"page", page}});
    EXPECT_FALSE(r.contains("toast")) << r.dump();
    EXPECT_EQ(r["state"]["guest"], true);
    EXPECT_EQ(r["state"]["tab"], "new");
    EXPECT_EQ(r["state"]["types"], json({"功能需求"}));
    EXPECT_EQ(r["form"], json({{"type", "功能需求"}}));
    registerUser("13900000004");
    r = invoke("gongdan.load", {{"page", page}});
    EXPECT_EQ(r["state"]["guest"], false);
    EXPECT_EQ(r["state"]["types"].size(), 5u);
}

// A staff answer lights the flag; showing the order to the user puts it out.
TEST_F(GongDanCommandsTest, LoadingTheAnsweredOrderClearsTheReplyFlag) {
    registerUser("13900000005");
    const int page = open();
    json r = invoke("gongdan.submit", {{"page", page}, {"title", "标题"}, {"type", "其他"}, {"content", "内容"}});
    const std::string gid = r["state"]["order"]["id"];
    EXPECT_FALSE(users->get().haveGDReply);
    EXPECT_FALSE(r.contains("userChanged"));
    staffReply(gid, "已收到");
    GatewayResult refreshed = run([&](GatewayDone d) { refreshUser(*gateway, {}, d); });
    ASSERT_TRUE(refreshed.ok) << refreshed.error;
    EXPECT_TRUE(users->get().haveGDReply);
    r = invoke("gongdan.load", {{"page", page}});
    EXPECT_EQ(r["state"]["order"]["stateText"], "有新消息");
    EXPECT_EQ(r["userChanged"], true);
    EXPECT_FALSE(users->get().haveGDReply);
    // The service agrees: the next reply does not light it again.
    refreshed = run([&](GatewayDone d) { refreshUser(*gateway, {}, d); });
    ASSERT_TRUE(refreshed.ok) << refreshed.error;
    EXPECT_FALSE(users->get().haveGDReply);
}

TEST_F(GongDanCommandsTest, FormKeptAcrossTheLoginWithoutItsPicture) {
    const int page = open();
    invoke("gongdan.attach", {{"page", page}, {"name", "a.png"}, {"size", kPng.size()}, {"data", base64(kPng)}});
    json r = invoke("gongdan.submit", {{"page", page}, {"title", "标题"}, {"type", "其他"}, {"content", "内容"}});
    EXPECT_EQ(r, json({{"loginNeeded", true}}));
    invoke("gongdan.saveRedirect", {{"title", "标题"}, {"type", "其他"}, {"content", "内容\n第二行"}});
    auto saved = cacheLoad(*cache, "redirect");
    EXPECT_EQ(
        saved.dump(),
        R"({"toolId":2,"GDTitle":"标题","GDType":"其他","GDcenter":"内容\n第二行","GDAttachment":null,"GDAttachmentStr":""})");

    registerUser("13900000002");
    r = invoke("gongdan.load", {{"page", page}});
    EXPECT_EQ(r["form"], json({{"type", "其他"}, {"title", "标题"}, {"content", "内容\n第二行"}}));
    EXPECT_EQ(r["state"]["attachment"]["new"], "") << "the picture is not kept";
    EXPECT_TRUE(cacheLoad(*cache, "redirect").is_null());
    // The main page re-creates its pages after the login; the new one gets the form too.
    invoke("gongdan.close", {{"page", page}});
    const int again = open();
    r = invoke("gongdan.load", {{"page", again}});
    EXPECT_EQ(r["form"], json({{"type", "其他"}, {"title", "标题"}, {"content", "内容\n第二行"}}));
    r = invoke("gongdan.load", {{"page", again}});
    EXPECT_EQ(r["form"], json({{"type", "功能需求"}})) << "a page's own later loads keep what it shows";

    // A saved form meets an order that is already open: the alert, and the form is dropped.
    r = invoke("gongdan.submit", {{"page", again}, {"title", "标题"}, {"type", "其他"}, {"content", "内容"}});
    ASSERT_EQ(r["state"]["tab"], "detail");
    invoke("gongdan.saveRedirect", {{"title", "另一个"}, {"type", "其他"}, {"content", "x"}});
    r = invoke("gongdan.load", {{"page", again}});
    EXPECT_EQ(r["alert"], "您有未关闭的工单，请关闭后再发起新工单");
    EXPECT_FALSE(r.contains("form"));
    EXPECT_TRUE(cacheLoad(*cache, "redirect").is_null());
}

TEST_F(GongDanCommandsTest, OnlyReadablePicturesOfAllowedKindsGoOut) {
    registerUser("13900000003");
    const int page = open();
    invoke("gongdan.load", {{"page", page}});
    struct Case {
        json args;
        const char* toast;
    };
    const std::string pdf = "%PDF-1.4 not a picture";
    const Case cases[] = {
        {{{"name", "a.pdf"}, {"size", pdf.size()}, {"data", base64(pdf)}}, "附件只能是PNG、JPEG、GIF或WebP图片"},
        {{{"name", "big.png"}, {"size", kMaxPictureBytes + 1}}, "附件不能超过5MB"},
        {{{"name", "empty.png"}, {"size", 0}, {"data", ""}}, "附件为空，请重新选择图片"},
        {{{"name", "bad.png"}, {"size", 10}, {"data", "***"}}, "无法选择图片"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.toast);
        json args = c.args;
        args["page"] = page;
        json r = invoke("gongdan.attach", args);
        EXPECT_EQ(r["toast"]["title"], c.toast);
        EXPECT_EQ(r["state"]["attachment"]["new"], "");
    }

    // A kept picture that vanished before the send: the upload fails as unreadable.
    invoke("gongdan.attach", {{"page", page}, {"name", "a.png"}, {"size", kPng.size()}, {"data", base64(kPng)}});
    for (auto& entry : std::filesystem::recursive_directory_iterator(dir / "pictures"))
        if (entry.is_regular_file()) std::filesystem::remove(entry.path());
    json r = invoke("gongdan.submit", {{"page", page}, {"title", "t"}, {"type", "其他"}, {"content", "c"}});
    EXPECT_EQ(r["toast"], json({{"title", "上传附件失败,请检查附件"}, {"duration", 3000}}));
    EXPECT_EQ(r["state"]["order"], nullptr);

    // Removing the attachment: the order goes out as a plain request.
    r = invoke("gongdan.detach", {{"page", page}});
    EXPECT_EQ(r["state"]["attachment"]["new"], "");
    r = invoke("gongdan.submit", {{"page", page}, {"title", "t"}, {"type", "其他"}, {"content", "c"}});
    EXPECT_EQ(r["state"]["order"]["list"][0]["hasAttachment"], 0);
}

TEST_F(GongDanCommandsTest, ClosedPageDropsItsPicturesAndAnUnknownPageIsRefused) {
    const int page = open();
    invoke("gongdan.attach", {{"page", page}, {"name", "a.png"}, {"size", kPng.size()}, {"data", base64(kPng)}});
    int files = 0;
    for (auto& e : std::filesystem::recursive_directory_iterator(dir / "pictures")) files += e.is_regular_file();
    EXPECT_EQ(files, 1);
    invoke("gongdan.close", {{"page", page}});
    files = 0;
    for (auto& e : std::filesystem::recursive_directory_iterator(dir / "pictures")) files += e.is_regular_file();
    EXPECT_EQ(files, 0);
    EXPECT_THROW(commands.invokeNow("gongdan.tab", {{"page", page}, {"tab", "new"}}), CommandError);
}

}  // namespace
}  // namespace aq::test
