/*
 * Tests a pump head calculation: height, losses and outlet pressure, less the pressure available
 * on the suction side, with a margin that is either an added head or a factor. The margin mode
 * decides which of the two fields is shown, checked and printed in the book. The tests start from
 * the default form, change some inputs, calculate and compare messages, heads or book text.
 */
#include <gtest/gtest.h>

#include "harness.h"

namespace aq::test {
namespace {

struct Harness1101 : Harness {
    Harness1101() { data["calcbook_01101"] = percentEncode(projectTemplate(1101)); }
};

TEST(Tool1101, EachBadInputStopsWithItsMessage) {
    struct Case {
        J changes;
        const char* message;
    };
    // The factor has two limits with separate messages: 0 fails as not positive, 0.9 as below 1.
    const Case cases[] = {
        {{{"S_几何高差_m", "-1"}}, "几何高差必须不小于0"},
        {{{"S_管路水头损失", ""}}, "管路水头损失不能为空"},
        {{{"S_水表水头损失", "abc"}}, "水表水头损失必须是有效数字"},
        {{{"S_最不利点工作压力", "0"}}, "最不利点工作压力必须大于0"},
        {{{"S_吸水端可利用水压", "-0.1"}}, "吸水端可利用水压必须不小于0"},
        {{{"S_富余水头_m", "-2"}}, "富余水头必须不小于0"},
        {{{"I_富余方式", 2}, {"S_安全系数", "0"}}, "安全系数必须大于0"},
        {{{"I_富余方式", 2}, {"S_安全系数", "0.9"}}, "安全系数不应小于1"},
        // Fields are checked in form order: the first bad one is named.
        {{{"S_吸水端可利用水压", ""}, {"S_管路水头损失", "x"}}, "管路水头损失必须是有效数字"},
        // Only a tampered saved form can hold a unit the conversion does not know.
        {{{"S_水表水头损失单位", "atm"}}, "出错：压力换算失败"},
        // Z + h1 + h2 + Hs - H0 = 45 + 8 + 1.01972 + 10.1972 - 64.21692 = 0 exactly.
        {{{"S_吸水端可利用水压", "64.21692"}}, "计算扬程不大于0，吸水端水压已满足要求，无需加压"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.changes.dump());
        Harness1101 h;
        ToolSession& s = h.open(1101);
        // The defaults calculate on opening, so the blank results checked below were cleared by
        // the bad input.
        ASSERT_TRUE(s.computed);
        s.overlay(c.changes);
        s.calcButton();
        EXPECT_EQ(h.lastToast(), c.message);
        EXPECT_FALSE(s.computed);
        EXPECT_EQ(s.result["S_计算扬程"], "");
        EXPECT_EQ(s.result["S_水泵设计扬程_m"], "");
    }
}

TEST(Tool1101, ZeroWhereZeroIsAllowed) {
    struct Case {
        J changes;
        const char* headMetres;
    };
    // Without the 45 m of height, 8 + 1.01972 + 10.1972 = 19.21692 m remains, so the default added
    // head and suction pressure contribute nothing. In factor mode 64.21692 × 1.05 = 67.427766.
    const Case cases[] = {
        {{{"S_几何高差_m", "0"}}, "19.21692"},
        {{{"S_富余水头_m", "0"}}, "64.21692"},
        {{{"I_富余方式", 2}, {"S_安全系数", "1"}}, "64.21692"},
        // The added head is not read in the factor mode.
        {{{"I_富余方式", 2}, {"S_安全系数", "1.05"}, {"S_富余水头_m", "x"}}, "67.427766"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.changes.dump());
        Harness1101 h;
        ToolSession& s = h.open(1101);
        s.overlay(c.changes);
        s.calcButton();
        ASSERT_TRUE(s.computed) << h.lastToast();
        // Compared as exact text, so neither rounding nor a stray last digit would pass.
        EXPECT_EQ(s.state["S_水泵设计扬程_mh2o"], c.headMetres);
    }
}

TEST(Tool1101, TheBookShowsTheMarginOfItsMode) {
    Harness1101 h;
    ToolSession& s = h.open(1101);
    std::string book = s.bookButton();
    // Counted and not just searched for: the formula of the current mode appears once and the
    // other one is gone.
    EXPECT_EQ(occurrences(book, "H = Hb + Hf = "), 1u);
    EXPECT_EQ(occurrences(book, "H = k × Hb = "), 0u);
    EXPECT_EQ(book.find("<--"), std::string::npos) << book;

    s.set("I_富余方式", 2);
    book = s.bookButton();  // inputs changed: the book recalculates first
    ASSERT_TRUE(s.computed) << h.lastToast();
    EXPECT_EQ(occurrences(book, "H = Hb + Hf = "), 0u);
    EXPECT_NE(book.find("H = k × Hb = 1.05 × 64.21692 = 67.43 m"), std::string::npos) << book;
    EXPECT_NE(book.find("富余方式：乘以安全系数"), std::string::npos);
}

TEST(Tool1101, TheFormFollowsTheMarginModeAndTheMainUnit) {
    Harness1101 h;
    ToolSession& s = h.open(1101);
    J v = s.view();
    // findCell gives null for a field that the form does not show.
    EXPECT_FALSE(findCell(v["params"], "S_富余水头_m").is_null());
    EXPECT_TRUE(findCell(v["params"], "S_安全系数").is_null());
    s.set("I_富余方式", 2);
    v = s.view();
    EXPECT_TRUE(findCell(v["params"], "S_富余水头_m").is_null());
    EXPECT_FALSE(findCell(v["params"], "S_安全系数").is_null());

    EXPECT_EQ(v["results"].size(), 3u);
    EXPECT_EQ(v["results"][0]["cells"][2]["text"], "MPa");
    h.option([](Options& o) { o.pressureMainUnit = "mH2O"; });
    v = s.view();
    // One row fewer than in MPa, since the main-unit rows are now in metres themselves.
    EXPECT_EQ(v["results"].size(), 2u);
    EXPECT_EQ(v["results"][1]["cells"][2]["text"], "mH2O");
    // calcButton was not pressed after the mode change, yet 67.43 = 1.05 × 64.21692 already
    // includes the factor.
    EXPECT_EQ(s.result["S_水泵设计扬程"], "67.43");
}

TEST(Tool1101, WithoutItsTemplateItStillCalculates) {
    Harness h;
    ToolSession& s = h.open(1101);
    EXPECT_EQ(h.titles(), std::vector<std::string>{"出错：获取计算书数据失败！"});
    EXPECT_TRUE(s.computed);
    EXPECT_EQ(s.bookButton(), "");
    EXPECT_EQ(h.lastToast(), "获取计算书失败，请刷新重试！");
}

}  // namespace
}  // namespace aq::test
