/*
 * Drives a rainfall-intensity and runoff tool through the session that Harness::open returns: a
 * test sets form fields, presses calcButton or bookButton, then reads state, result, view and the
 * toasts. Harness4001 has to fill data in its constructor, because opening already applies the
 * tables and calculates with the default form. Tests build a new harness of their own, so a saved
 * form carries over only where one test opens the tool twice on the same harness.
 */
#include <gtest/gtest.h>

#include "harness.h"
#include "store/cache.h"

namespace aq::test {
namespace {

struct Harness4001 : Harness {
    Harness4001() {
        // The expected figures of preset 1 further down (2001, 0.811, 8 and 0.711) come from this
        // reference table, so a change to that row has to be followed there. Text that is not JSON
        // throws here, before a session exists.
        data["datebase_StormIntensity"] = nlohmann::json::parse(
            readFile(std::filesystem::path(AQ_TEST_DATA_DIR) / "reference" / "StormIntensity.json"));
        data["calcbook_04001"] = percentEncode(projectTemplate(4001));
    }
};

// Each case changes one field of a form that has just calculated, so the toast can only come from
// that field. The values near a limit show which ends are open: C and b take 0 but n does not, and
// 径流系数 takes 1 but not 1.2.
TEST(Tool4001, FieldChecksInOrderOfTheForm) {
    struct Case {
        const char* key;
        const char* value;
        const char* toast;  // nullptr: accepted
    } cases[] = {
        {"S_雨力参数", "", "雨力参数不能为空"},
        {"S_雨力参数", "0", "雨力参数必须大于0"},
        {"S_暴雨参数C", "-0.1", "参数C必须不小于0"},
        {"S_暴雨参数C", "0", nullptr},
        {"S_暴雨参数b", "0", nullptr},
        {"S_暴雨参数b", "-1", "参数b必须不小于0"},
        {"S_暴雨参数n", "0", "参数n必须大于0"},
        {"S_设计重现期_a", "abc", "设计重现期必须是有效数字"},
        {"S_降雨历时_min", "0", "降雨历时必须大于0"},
        {"S_径流系数", "0", "径流系数必须大于0"},
        {"S_径流系数", "1.2", "径流系数应大于0且不大于1"},
        {"S_径流系数", "1", nullptr},
        {"S_屋面面积_m2", "", "屋面面积不能为空"},
        {"S_侧墙面积_m2", "-1", "侧墙面积必须不小于0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        Harness4001 h;
        ToolSession& s = h.open(4001);
        ASSERT_TRUE(s.computed) << h.lastToast();
        s.set(c.key, c.value);
        // Cleared after set, so that the list compared below holds just what calcButton raises; a
        // second toast would fail the case as well.
        h.toasts.clear();
        s.calcButton();
        if (c.toast) {
            EXPECT_EQ(h.titles(), std::vector<std::string>{c.toast});
            EXPECT_FALSE(s.computed);
            // The opening calculation had filled this figure, so an empty string shows that a
            // refused one wipes it.
            EXPECT_EQ(s.result["S_设计雨水流量_ls"], "");
        } else {
            EXPECT_TRUE(h.toasts.empty()) << h.lastToast();
            EXPECT_TRUE(s.computed);
        }
    }
}

TEST(Tool4001, PresetFillsTheFormulaAndLocksIt) {
    Harness4001 h;
    ToolSession& s = h.open(4001);
    // These values differ from those of preset 1, and form 1 differs from its form 2, so the
    // checks after the choice cannot pass on leftovers.
    for (auto [k, v] :
         {std::pair{"S_雨力参数", "1500"}, {"S_暴雨参数C", "0.5"}, {"S_暴雨参数b", "3"}, {"S_暴雨参数n", "0.6"}})
        s.set(k, v);
    s.set("I_雨力参数形式", 1);
    auto locked = [&](bool yes) {
        // The view is taken anew on each call, since the lock changes between calls.
        J params = s.view()["params"];
        for (const char* k : {"S_雨力参数", "I_雨力参数形式", "S_暴雨参数C", "S_暴雨参数b", "S_暴雨参数n"})
            EXPECT_EQ(findCell(params, k)["disabled"], yes) << k;
        EXPECT_EQ(findCell(params, "S_设计重现期_a")["disabled"], false);
    };
    locked(false);

    s.set("I_暴雨公式id", 1);
    EXPECT_EQ(s.state["I_雨力参数形式"], 2);
    EXPECT_EQ(s.state["S_雨力参数"], "2001");
    EXPECT_EQ(s.state["S_暴雨参数C"], "0.811");
    EXPECT_EQ(s.state["S_暴雨参数b"], "8");
    EXPECT_EQ(s.state["S_暴雨参数n"], "0.711");
    locked(true);
    s.calcButton();
    ASSERT_TRUE(s.computed) << h.lastToast();
    EXPECT_EQ(s.state["S_暴雨公式"], "北京");
    EXPECT_NE(text(s.state, "S_公式来源").find("给水排水设计手册"), std::string::npos);
    EXPECT_NE(s.bookButton().find("暴雨强度公式：北京（《给水排水设计手册》"), std::string::npos);

    // Back to typing: the preset's values stay, now editable.
    s.set("I_暴雨公式id", 0);
    EXPECT_EQ(s.state["S_雨力参数"], "2001");
    locked(false);
    s.calcButton();
    // The numbers still equal the preset's, yet the formula is now 自定义: the name follows the
    // chosen id, not a comparison of values.
    EXPECT_EQ(s.state["S_暴雨公式"], "自定义");
    EXPECT_EQ(s.state["S_公式来源"], "用户输入");
}

TEST(Tool4001, SavedParametersOutlastThePresetRow) {
    Harness4001 h;
    {
        ToolSession& s = h.open(4001);
        s.set("I_暴雨公式id", 1);
        s.calcButton();
        ASSERT_TRUE(s.computed);
    }
    J saved = cacheLoad(h.cache, "save_4001");
    // The saved form now disagrees with preset 1, which holds 2001. If opening applied the chosen
    // preset again, 1800 would be lost.
    saved["S_雨力参数"] = "1800";
    cacheSave(h.cache, "save_4001", saved);
    ToolSession& s = h.open(4001);
    EXPECT_EQ(s.state["I_暴雨公式id"], 1);
    EXPECT_EQ(s.state["S_雨力参数"], "1800");
    EXPECT_TRUE(s.computed);
    EXPECT_EQ(s.state["S_雨力参数A"], "1800");
}

TEST(Tool4001, WorksWithoutPresets) {
    Harness4001 h;
    h.data.erase("datebase_StormIntensity");
    ToolSession& s = h.open(4001);
    EXPECT_TRUE(h.toasts.empty()) << h.lastToast();
    EXPECT_EQ(findCell(s.view()["params"], "I_暴雨公式id")["options"].dump(), R"([[0,"自定义"]])");
    EXPECT_TRUE(s.computed);
    EXPECT_EQ(s.result["S_设计雨水流量_ls"], "50.61");
}

TEST(Tool4001, ParameterFormScalesTheNumerator) {
    Harness4001 h;
    ToolSession& s = h.open(4001);
    // Kept as a copy, because the next calculation writes the same state key.
    const std::string q2 = text(s.state, "S_设计暴雨强度_lshm2");
    s.set("I_雨力参数形式", 1);  // "2001" now read as A1
    s.calcButton();
    ASSERT_TRUE(s.computed);
    // Form 1 multiplies the typed number by 167: 2001 × 167 = 334167. The intensity grows by the
    // same factor.
    EXPECT_EQ(s.state["S_雨力参数A"], "334167");
    EXPECT_EQ(prefix(s.state["S_设计暴雨强度_lshm2"], 10), "84524.2499");  // 167 × 506.1332329…
    EXPECT_EQ(q2.substr(0, 8), "506.1332");
}

TEST(Tool4001, BookLeavesOutTheBlocksThatDoNotApply) {
    Harness4001 h;
    ToolSession& s = h.open(4001);
    std::string book = s.bookButton();
    EXPECT_EQ(book.find("<--"), std::string::npos) << book;
    EXPECT_EQ(book.find("雨力参数 A1"), std::string::npos);
    EXPECT_EQ(book.find("k = 1.5"), std::string::npos);

    // A C with more places than four keeps them, or the line would not redo.
    s.set("S_暴雨参数C", "0.81125");
    s.set("S_设计重现期_a", "2.5");
    book = s.bookButton();
    // C is printed in full while n, 0.711, is padded to 0.7110: four places are the least shown,
    // not a limit.
    EXPECT_NE(book.find("   = 2001 × (1 + 0.81125 × lg2.5) / (5 + 8)^0.7110"), std::string::npos) << book;
}

TEST(Tool4001, DecimalPlacesReformatTheResults) {
    Harness4001 h;
    ToolSession& s = h.open(4001);
    h.option([](Options& o) { o.decimalPlaces = 3; });
    // No calcButton follows the option change, so the results must be rewritten from figures kept
    // with more places: 506.1332… becomes 506.133.
    EXPECT_EQ(s.result["S_设计暴雨强度_lshm2"], "506.133");
    EXPECT_EQ(s.result["S_溢流设施排水量_ls"], "7.886");
}

}  // namespace
}  // namespace aq::test
