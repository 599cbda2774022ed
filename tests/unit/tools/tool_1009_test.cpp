/*
 * Checks the sizing of a pressure tank for a water supply from flow, heads, pressure ratio and
 * tank type, by driving a tool session the way a user would. A test puts data into the harness,
 * opens the tool, changes inputs with set or overlay, presses calcButton and reads the session.
 * The state holds the inputs and the unrounded values, while result holds the rounded ones for
 * display. Messages collect in the harness, so a refused input shows as the last toast together
 * with blank results.
 */
#include <gtest/gtest.h>

#include "calc/decimal.h"
#include "harness.h"

namespace aq::test {
namespace {

// The template is stored percent-encoded under the tool number padded to five digits. It goes in
// on construction because opening the tool already reports a missing template.
struct Harness1009 : Harness {
    Harness1009() { data["calcbook_01009"] = percentEncode(projectTemplate(1009)); }
};

TEST(Tool1009, OpensWithTheDefaultsAndCalculates) {
    Harness1009 h;
    ToolSession& s = h.open(1009);
    EXPECT_TRUE(h.toasts.empty()) << h.lastToast();
    // Opening calculates at once from the defaults, without calcButton.
    ASSERT_TRUE(s.computed);
    EXPECT_EQ(s.state["S_压力主单位"], "MPa");
    EXPECT_EQ(s.state["S_气压罐"], "隔膜式气罐(立式)");
    EXPECT_EQ(s.state["S_气压水罐最低工作压力P1_mpa"], "0.46893");
    // P2 = (0.46893 + 0.098) / 0.85 - 0.098. P0 divides the same sum by 1.05 instead: 0.56693 /
    // 1.05 - 0.098 = 0.44193. The 0.098 is added before the division and taken off after it, so
    // the ratios do not apply to P1 itself.
    EXPECT_EQ(s.state["S_气压水罐最高工作压力P2_mpa"], "0.56897647058823529412");
    EXPECT_EQ(s.state["S_气压水罐起始压力P0_mpa"], "0.44193333333333333333");
    // Values written into the next formula pass through a double: 1.7112000000000002.
    EXPECT_EQ(prefix(s.state["S_气压水罐调节容积_m3"], 15), "1.7112000000000");
    // 1.05 × 1.7112 / 0.15 = 11.9784. The prefix cuts off the tail digits that the double brings
    // in.
    EXPECT_EQ(prefix(s.state["S_气压水罐总容积_m3"], 15), "11.978400000000");
    const J expected = {{"S_气压设备最大时供水量_m3h", "34.22"}, {"S_气压水罐最低工作压力P1", "0.47"},
                        {"S_气压水罐最高工作压力P2", "0.57"},    {"S_气压水罐起始压力P0", "0.44"},
                        {"S_气压水罐平均工作压力", "0.52"},      {"S_气压水罐调节容积_m3", "1.71"},
                        {"S_气压水罐总容积_m3", "11.98"}};
    // The whole object is compared, so an extra or missing result key fails too.
    EXPECT_EQ(s.result, expected);
    // The pressure rows carry the main unit; β is read-only for a fixed tank type.
    const J v = s.view();
    EXPECT_EQ(v["results"][1]["cells"][2]["text"], "MPa");
    EXPECT_EQ(v["results"][6]["cells"][2]["text"], "m3");
    EXPECT_TRUE(findCell(v["params"], "S_气压水罐容积系数")["disabled"].get<bool>());

    const std::string book = s.bookButton();
    EXPECT_EQ(book.find("<--"), std::string::npos) << book;
    EXPECT_NE(book.find("P1 = 0.0098 × (37.85 + 5.00 + 5.00) = 0.46893 MPa"), std::string::npos) << book;
    EXPECT_NE(book.find("V = 1.05 × 1.7112 / (1 - 0.85) = 11.98 m³"), std::string::npos) << book;
}

TEST(Tool1009, ResultsFollowTheMainUnit) {
    Harness1009 h;
    ToolSession& s = h.open(1009);
    // The unit change alone brings new results; calcButton is not pressed.
    h.option([](Options& o) { o.pressureMainUnit = "mH2O"; });
    ASSERT_TRUE(s.computed);
    EXPECT_EQ(s.result["S_气压水罐最低工作压力P1"], "47.82");
    EXPECT_EQ(s.result["S_气压水罐最高工作压力P2"], "58.02");
    EXPECT_EQ(s.result["S_气压水罐起始压力P0"], "45.06");
    EXPECT_EQ(s.result["S_气压水罐平均工作压力"], "52.92");
    // 0.46893 MPa × 101.972: a little below the 47.85 m that went in.
    EXPECT_EQ(s.state["S_气压水罐最低工作压力P1_mh2o"], "47.81772996");
    EXPECT_EQ(s.view()["results"][4]["cells"][2]["text"], "mH2O");
    h.option([](Options& o) { o.pressureMainUnit = "KPa"; });
    EXPECT_EQ(s.result["S_气压水罐最低工作压力P1"], "468.93");
}

TEST(Tool1009, InputsInOtherUnits) {
    Harness1009 h;
    ToolSession& s = h.open(1009);
    // 0.05 MPa of head loss enters P1 as 0.05 × 101.972 = 5.0986 m.
    s.set("S_总水头损失单位", "MPa");
    s.set("S_总水头损失", "0.05");
    s.calcButton();
    ASSERT_TRUE(s.computed) << h.lastToast();
    EXPECT_EQ(s.state["S_总水头损失_mh2o"], "5.0986");
    // 0.0098 × (37.85 + 5.0986 + 5.00) = 0.0098 × 47.9486.
    EXPECT_EQ(s.state["S_气压水罐最低工作压力P1_mpa"], "0.46989628");

    // 10 L/s is 36 m³/h, so the equipment supplies 43.2 m³/h.
    s.set("S_最大时用水量单位", "L/s");
    s.set("S_最大时用水量", "10");
    s.calcButton();
    EXPECT_EQ(s.result["S_气压设备最大时供水量_m3h"], "43.20");
    EXPECT_EQ(s.state["S_最大时用水量_m3h"], "36");

    // Eight starts an hour instead of six: a quarter less regulating volume.
    EXPECT_EQ(s.state["S_气压水罐调节容积_m3"], "2.16");  // 1.2 × 43.2 / 24
    // The divisor is four times the starts: 1.2 × 43.2 / (4 × 8) = 1.62.
    s.set("S_水泵1h启动次数", "8");
    s.calcButton();
    EXPECT_EQ(s.state["S_气压水罐调节容积_m3"], "1.62");
}

TEST(Tool1009, EachBadInputStopsWithItsMessage) {
    struct Case {
        const char* key;
        const char* value;
        const char* message;
    };
    const Case cases[] = {
        {"S_气压水罐容积系数", "", "容积系数β不能为空"},
        {"S_最大时用水量", "abc", "系统最大时用水量必须是有效数字"},
        {"S_高差_m", "0", "几何高差必须大于0"},
        {"S_总水头损失", "-1", "总水头损失必须大于0"},
        {"S_最不利点设计压力", "", "最不利点设计压力不能为空"},
        {"S_气压水罐工作压力比", "0", "工作压力比αb必须大于0"},
        {"S_安全系数", "x", "容积安全系数必须是有效数字"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // A new session per case leaves the other fields at their defaults, so the message can
        // come from the changed field alone.
        Harness1009 h;
        ToolSession& s = h.open(1009);
        s.overlay({{c.key, c.value}});
        s.calcButton();
        EXPECT_EQ(h.lastToast(), c.message);
        EXPECT_FALSE(s.computed);
        EXPECT_EQ(s.result["S_气压水罐总容积_m3"], "");
    }
    // The first failing field in form order wins.
    Harness1009 h;
    ToolSession& s = h.open(1009);
    s.overlay({{"S_安全系数", ""}, {"S_高差_m", ""}});
    s.calcButton();
    EXPECT_EQ(h.lastToast(), "几何高差不能为空");
}

TEST(Tool1009, WorkingPressureRatioMustBeBelowOne) {
    Harness1009 h;
    ToolSession& s = h.open(1009);
    ASSERT_TRUE(s.computed);
    // At 1 the volume divides by zero; above it P2 < P1 and the volume is negative.
    for (const char* ab : {"1", "1.0", "1.1", "25"}) {
        s.set("S_气压水罐工作压力比", ab);
        s.calcButton();
        EXPECT_EQ(h.lastToast(), "工作压力比αb必须小于1") << ab;
        EXPECT_FALSE(s.computed);
        // P1 does not depend on the ratio, yet it is blanked as well: a refused input leaves no
        // partial results.
        EXPECT_EQ(s.result["S_气压水罐最低工作压力P1"], "");
        EXPECT_EQ(s.result["S_气压水罐总容积_m3"], "");
    }
    // Just below the limit P2 = 0.56693 / 0.99 - 0.098 = 0.47466, slightly above P1, and the
    // volume is 1.05 × 1.7112 / 0.01, about 179.7 m³.
    s.set("S_气压水罐工作压力比", "0.99");
    s.calcButton();
    ASSERT_TRUE(s.computed) << h.lastToast();
    // The state holds these values as strings, which would compare character by character, hence
    // the conversion.
    EXPECT_TRUE(Decimal(s.state["S_气压水罐最高工作压力P2_mpa"].get<std::string>()) >
                Decimal(s.state["S_气压水罐最低工作压力P1_mpa"].get<std::string>()));
    EXPECT_TRUE(Decimal(s.state["S_气压水罐总容积_m3"].get<std::string>()) > Decimal("0"));
}

TEST(Tool1009, TankTypeSetsBetaExceptCustom) {
    Harness1009 h;
    ToolSession& s = h.open(1009);
    s.set("I_气压罐id", "5");
    EXPECT_EQ(s.state["S_气压水罐容积系数"], "1.25");
    // Type 1 is the custom tank: it keeps the β already there, here 1.25 from type 5, and unlocks
    // the field.
    s.set("I_气压罐id", "1");
    EXPECT_EQ(s.state["S_气压水罐容积系数"], "1.25");
    EXPECT_FALSE(findCell(s.view()["params"], "S_气压水罐容积系数")["disabled"].get<bool>());
    s.set("S_气压水罐容积系数", "1.3");
    s.calcButton();
    EXPECT_EQ(s.state["S_气压罐"], "自定义");
    // 1.3 × 1.7112 / 0.15
    EXPECT_EQ(prefix(s.state["S_气压水罐总容积_m3"], 15), "14.830400000000");
    // Going back to a fixed type overwrites the typed 1.3.
    for (auto [type, beta] : {std::pair{"3", "1.10"}, std::pair{"4", "1.10"}, std::pair{"2", "1.05"}}) {
        s.set("I_气压罐id", type);
        EXPECT_EQ(s.state["S_气压水罐容积系数"], beta) << type;
    }
}

TEST(Tool1009, WithoutTemplateItStillCalculates) {
    // The base harness has no template. That costs the book but not the calculation: one error on
    // opening, then an empty book and a second message on request.
    Harness h;
    ToolSession& s = h.open(1009);
    EXPECT_EQ(h.titles(), std::vector<std::string>{"出错：获取计算书数据失败！"});
    EXPECT_TRUE(s.computed);
    EXPECT_EQ(s.bookButton(), "");
    EXPECT_EQ(h.lastToast(), "获取计算书失败，请刷新重试！");
}

TEST(Tool1009, KeepsTheInputsOfTheLastCalculation) {
    Harness1009 h;
    {
        ToolSession& s = h.open(1009);
        s.set("I_气压罐id", "1");
        s.set("S_气压水罐容积系数", "1.4");
        s.set("S_高差_m", "20");
        s.calcButton();
        ASSERT_TRUE(s.computed);
        s.set("S_高差_m", "99");  // typed, never calculated
        // The saved form dates from the last calculation, so it has 20 and not the 99 typed since.
        // It leaves out calculated values, which have to be worked out again after reopening.
        const J saved = cacheLoad(h.cache, "save_1009");
        EXPECT_EQ(saved["S_高差_m"], "20");
        EXPECT_FALSE(saved.contains("S_气压水罐总容积_m3"));
    }
    ToolSession& s = h.open(1009);
    // The tank type was set as text but is held as a number.
    EXPECT_EQ(s.state["I_气压罐id"], 1);
    EXPECT_EQ(s.state["S_气压水罐容积系数"], "1.4");
    EXPECT_EQ(s.state["S_高差_m"], "20");
    EXPECT_TRUE(s.computed);

    // Without a saved form (the refresh removes it) the defaults are back.
    cacheRemove(h.cache, "save_1009");
    ToolSession& fresh = h.open(1009);
    EXPECT_EQ(fresh.state["S_高差_m"], "37.85");
}

}  // namespace
}  // namespace aq::test
