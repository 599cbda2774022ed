// Rules of the work-order page: texts as typed and sent, the service's data,
// the checks of a new order and of a chosen picture.
#include <gtest/gtest.h>

#include "app/gongdan.h"

namespace aq {
namespace {

using ordered_json = nlohmann::ordered_json;

TEST(GongDanTexts, TypedAndSentForms) {
    struct Case {
        const char* typed;
        const char* titleField;  // as the title field keeps it
        const char* title;       // as sent
        const char* content;     // as sent
    };
    const Case cases[] = {
        {"a\n\nb", "ab", "a b", "a<BR><BR>b"},
        {"水 泵  选型", "水泵选型", "水 泵 选型", "水 泵 选型"},
        {"a\r\nb\rc", "abc", "a b c", "a<BR>b<BR>c"},
        {"tab\there\u3000全角", "tabhere全角", "tab here 全角", "tab here 全角"},
        {" \n x", "x", " x", " <BR> x"},
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(titleFieldText(c.typed), c.titleField);
        EXPECT_EQ(titleForService(c.typed), c.title);
        EXPECT_EQ(contentForService(c.typed), c.content);
    }
}

TEST(GongDanTexts, BreaksFromServiceInAnyCaseAndCharacterLimit) {
    EXPECT_EQ(breaksFromService("a<BR>b<br>c<Br>d<bR>"), "a\nb\nc\nd\n");
    EXPECT_EQ(breaksFromService("<B R><BR"), "<B R><BR");
    EXPECT_EQ(firstChars("给水abc", 3), "给水a");
    EXPECT_EQ(firstChars("ab", 5), "ab");
}

TEST(GongDanData, TypesAreSplitTrimmedAndEmptiesDropped) {
    EXPECT_EQ(splitGongDanTypes(" 功能需求 |计算问题||  |其他"),
              (std::vector<std::string>{"功能需求", "计算问题", "其他"}));
    EXPECT_TRUE(splitGongDanTypes(nullptr).empty());
    EXPECT_TRUE(splitGongDanTypes("").empty());
}

TEST(GongDanData, OpenOrderReadFromTheReply) {
    auto data = ordered_json::parse(R"({
        "gd_info": [17, "标题", "2", "2026-12-01 08:00:00", "计算问题"],
        "gd_list": [["user", "2026-12-01 08:00:00", "第一行<br>第二行", 1],
                    ["admin", "2026-12-01 09:00:00", "收到", "0"],
                    [],
                    [null, null, "x", true]]})");
    auto order = gongDanOrderFrom(data);
    ASSERT_TRUE(order);
    EXPECT_EQ(order->id, "17");
    EXPECT_EQ(order->title, "标题");
    EXPECT_EQ(order->state, 2);
    EXPECT_EQ(order->time, "2026-12-01 08:00:00");
    EXPECT_EQ(order->type, "计算问题");
    ASSERT_EQ(order->list.size(), 4u);
    EXPECT_EQ(order->list[0].content, "第一行\n第二行");
    EXPECT_EQ(order->list[0].hasAttachment, 1);
    EXPECT_EQ(order->list[1].type, "admin");
    EXPECT_EQ(order->list[1].hasAttachment, 0);
    EXPECT_EQ(order->list[2].type, "user") << "a missing type is the user's";
    EXPECT_EQ(order->list[2].time, "");
    EXPECT_EQ(order->list[2].hasAttachment, 0);
    EXPECT_EQ(order->list[3].hasAttachment, 1);

    EXPECT_FALSE(gongDanOrderFrom(ordered_json::parse(R"({"gd_info":[1],"gd_list":[],"gd_types":"a"})")));
    EXPECT_FALSE(gongDanOrderFrom(ordered_json::parse(R"({"gd_types":"a"})")));
}

TEST(GongDanData, StateReadAsWholeNumber) {
    struct Case {
        ordered_json given;
        int state;
        const char* text;
    };
    const Case cases[] = {{1, 1, "等待回复"},       {2, 2, "有新消息"}, {"2", 2, "有新消息"},
                          {"2abc", 2, "有新消息"},  {0, 1, "等待回复"}, {"x", 1, "等待回复"},
                          {nullptr, 1, "等待回复"}, {7, 7, ""},         {2.9, 2, "有新消息"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given.dump());
        ordered_json data{{"gd_info", {"1", "t", c.given, "", ""}}, {"gd_list", {{"user", "", "x", 0}}}};
        auto order = gongDanOrderFrom(data);
        ASSERT_TRUE(order);
        EXPECT_EQ(order->state, c.state);
        EXPECT_EQ(gongDanStateText(order->state), c.text);
    }
}

TEST(GongDanChecks, NewOrderFieldsInOrder) {
    EXPECT_EQ(newOrderProblem({"", "", ""}), "工单标题不能为空");
    EXPECT_EQ(newOrderProblem({"t", "", ""}), "工单类型不能为空");
    EXPECT_EQ(newOrderProblem({"t", "其他", ""}), "工单内容不能为空");
    EXPECT_EQ(newOrderProblem({"t", "其他", "c"}), std::nullopt);
}

TEST(GongDanChecks, UtcStampAndAttachmentLabel) {
    EXPECT_EQ(utcTimeStamp(0), "1970-01-01 00:00:00");
    EXPECT_EQ(utcTimeStamp(1798761599999), "2026-12-31 23:59:59");
    EXPECT_EQ(attachmentLabel("/home/u/图片/泵房.png"), " 附件：泵房.png");
    EXPECT_EQ(attachmentLabel("C:\\x\\a.jpg"), " 附件：a.jpg");
    EXPECT_EQ(attachmentLabel(""), " 附件：图片文件");
    EXPECT_EQ(attachmentLabel("dir/"), " 附件：图片文件");
}

TEST(GongDanChecks, OnlyPicturesOfKnownKindsAndSize) {
    const std::string png = "\x89PNG\r\n\x1a\nrest";
    EXPECT_EQ(pictureProblem(png), std::nullopt);
    EXPECT_EQ(pictureProblem("\xFF\xD8\xFF\xE0..."), std::nullopt);
    EXPECT_EQ(pictureProblem("GIF89a..."), std::nullopt);
    EXPECT_EQ(pictureProblem(std::string("RIFF\0\0\0\0WEBPVP8 ", 16)), std::nullopt);
    EXPECT_EQ(pictureProblem("%PDF-1.4"), "附件只能是PNG、JPEG、GIF或WebP图片");
    EXPECT_EQ(pictureProblem(""), "附件为空，请重新选择图片");
    EXPECT_EQ(pictureSizeProblem(kMaxPictureBytes), std::nullopt);
    EXPECT_EQ(pictureSizeProblem(kMaxPictureBytes + 1), "附件不能超过5MB");
    std::string big = png + std::string(kMaxPictureBytes, 'x');
    EXPECT_EQ(pictureProblem(big), "附件不能超过5MB");
}

}  // namespace
}  // namespace aq
