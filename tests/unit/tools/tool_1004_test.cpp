/*
 * Exercises tool 1004, which finds the design flow and pipe size for dwellings. Each row added
 * from the form gives a branch probability U0; the rows are averaged by their fixture equivalents,
 * the mean gives a coefficient from a table, and from that follow the simultaneous probability,
 * the flow and the smallest fitting pipe. The tests enter rows with fill, calculate, and read
 * exact decimals from state and rounded texts from result. A side panel can work out the
 * equivalents field, and nothing it holds reaches the form before it is confirmed.
 */
#include <gtest/gtest.h>

#include "calc/decimal.h"
#include "harness.h"

namespace aq::test {
namespace {

// Writes the six form fields and adds them as one row. The outcome is not checked here: input that
// fails validation leaves a toast and no row, so callers pass values that are accepted.
void fill(ToolSession& s, const char* q0, const char* m, const char* ng, const char* kh, const char* t, const char* h) {
    s.set("S_用水定额_lpd", q0);
    s.set("S_户均人数", m);
    s.set("S_户均当量", ng);
    s.set("S_时变化系数kh", kh);
    s.set("S_用水小时_h", t);
    s.set("S_相同户数", h);
    s.action("add", {});
}

TEST(Tool1004, OpensWithDefaultsAndNoCalculation) {
    Harness h;
    ToolSession& s = h.open(1004);
    EXPECT_TRUE(h.toasts.empty()) << h.lastToast();
    EXPECT_EQ(s.state["S_用水定额_lpd"], "130");
    EXPECT_EQ(s.state["S_用水定额hint"], "130~300");
    EXPECT_EQ(s.state["S_时变化系数kh"], "2.8");
    EXPECT_EQ(s.state["S_住宅类型"], "普通住宅(热水器)");
    EXPECT_EQ(s.state["S_户均人数"], "3.5");
    EXPECT_EQ(s.state["I_管材id"], 1);
    EXPECT_FALSE(s.computed);
    s.calcButton();
    EXPECT_EQ(h.lastToast(), "请先添加用水点");
}

// U0 = 100 × 200 × 3.5 × 2.5 / (0.2 × 4 × 24 × 3600) = 175000 / 69120 = 2.5318…%. The 10
// households do not enter it; they count only in the total of equivalents, 4 × 10 = 40. All twenty
// significant digits are compared as text, so a step done in double would show.
TEST(Tool1004, BranchU0ToTwentyDigits) {
    Harness h;
    ToolSession& s = h.open(1004);
    fill(s, "200", "3.5", "4", "2.5", "24", "10");
    s.calcButton();
    ASSERT_TRUE(s.computed) << h.lastToast();
    EXPECT_EQ(s.state["S_支管平均出流概率U0_百分之1"], "2.5318287037037037037");
    // Σ(U0·Ng)/ΣNg of one row comes back to U0 up to the last digit of the steps.
    EXPECT_EQ(s.state["S_干管平均出流概率U0_百分之"].get<std::string>().substr(0, 18), "2.5318287037037037");
    EXPECT_EQ(s.state["S_干管的Ng总和"], "40");
}

// The total of equivalents is 1 × 1 = 1, the smallest the tool accepts. The flow is then 0.2 × 1 ×
// 100 % = 0.2 L/s.
TEST(Tool1004, SingleEquivalentGivesFullProbability) {
    Harness h;
    ToolSession& s = h.open(1004);
    fill(s, "200", "3.5", "1", "2.5", "24", "1");
    s.calcButton();
    ASSERT_TRUE(s.computed) << h.lastToast();
    EXPECT_EQ(s.state["S_同时出流概率U_百分之"], "100");
    EXPECT_EQ(s.result["S_流量_ls"], "0.20");
    // 0.2 L/s runs at 1.02 m/s in DN15 (15.8 mm): over the 1.0 limit.
    EXPECT_EQ(s.result["S_最优管径"], "DN20");
    EXPECT_EQ(s.state["S_最优管径_mm"], "20");
    EXPECT_EQ(s.state["B_按内径计算"], true);
    // The cache holds the unrounded flow from state, not the "0.20" shown.
    EXPECT_EQ(cacheLoad(h.cache, "save_1004")["S_流量_ls"], s.state["S_流量_ls"]);
}

TEST(Tool1004, TwoRowsWeightByEquivalentsAndKeepTheMultiBlock) {
    Harness h;
    ToolSession& s = h.open(1004);
    fill(s, "200", "3.5", "4", "2.5", "24", "10");  // U0 2.53…, Ng 40
    fill(s, "300", "3", "2", "2", "24", "5");       // U0 5.20…, Ng 10
    s.calcButton();
    ASSERT_TRUE(s.computed) << h.lastToast();
    EXPECT_EQ(s.state["S_干管的Ng总和"], "50");
    // (2.5318…×40 + 5.2083…×10) / 50, not the plain mean of the two.
    EXPECT_EQ(s.state["S_干管平均出流概率U0_百分之"].get<std::string>().rfind("3.06712962962962", 0),
              0u);  // not the plain mean 3.87
    // The shown mean is the one the supply path takes.
    EXPECT_EQ(s.result["S_干管平均出流概率U0_百分之"], "3.07");
    std::string book = s.bookButton();
    EXPECT_EQ(book.find("<--"), std::string::npos) << book;
    EXPECT_NE(book.find("干管的加权平均出流概率"), std::string::npos);
    EXPECT_NE(book.find("支管2：U0 = 100 × 300 × 3 × 2 / (0.2 × 2 × 24 × 3600) = 5.20833%"), std::string::npos) << book;
    EXPECT_NE(book.find("Σ(U0i × Ngi) = 2.53183 × 4 × 10+5.20833 × 2 × 5 = 153.356\nΣNgi = 4 × 10+2 × 5 = 50\n"),
              std::string::npos)
        << book;

    // With a single row there is nothing to weight, so the book must leave out the block on the
    // weighted mean.
    Harness one;
    ToolSession& s1 = one.open(1004);
    fill(s1, "200", "3.5", "4", "2.5", "24", "10");
    s1.calcButton();
    std::string single = s1.bookButton();
    EXPECT_EQ(single.find("<--"), std::string::npos) << single;
    EXPECT_EQ(single.find("干管的加权平均出流概率"), std::string::npos);
}

TEST(Tool1004, AlphaExtrapolatedBeyondTheTable) {
    Harness h;
    ToolSession& s = h.open(1004);
    // U0 = 100×100×3×1.5/(0.2×10×24×3600) = 0.26…%: below the first pair.
    fill(s, "100", "3", "10", "1.5", "24", "1");
    s.calcButton();
    ASSERT_TRUE(s.computed) << h.lastToast();
    // Compared as decimals, since text order says little about size. The strict sign matters: a
    // lookup that stopped at the table's first coefficient instead of extrapolating would fail
    // here.
    EXPECT_TRUE(Decimal(s.state["S_对应于Uo的系数ac"].get<std::string>()) < Decimal("0.00323"));
}

TEST(Tool1004, Failures) {
    {
        Harness h;
        ToolSession& s = h.open(1004);
        // 0.5 × 1 household totals 0.5, below the required 1. The coefficient is worked out before
        // that check, so it stays in the state although the calculation fails and nothing is
        // saved.
        fill(s, "200", "3.5", "0.5", "2.5", "24", "1");
        s.calcButton();
        EXPECT_EQ(h.lastToast(), "出错：卫生器具当量总数不应小于1！");
        EXPECT_FALSE(s.state["S_对应于Uo的系数ac"].get<std::string>().empty());
        EXPECT_FALSE(s.computed);
        EXPECT_TRUE(cacheLoad(h.cache, "save_1004").is_null());
    }
    {
        Harness h;
        ToolSession& s = h.open(1004);
        fill(s, "300", "5", "40", "2.8", "24", "500");  // far beyond the largest pipe
        s.calcButton();
        EXPECT_EQ(h.lastToast(), "请选择有更大管径的管材");
        // A flow was reached here, but with no pipe to carry it the result is left blank.
        EXPECT_EQ(s.result["S_流量_ls"], "");
    }
    {
        Harness h;
        // Erased before opening, because the missing table is reported as the session opens.
        // Calculating later gives a message of its own.
        h.data.erase("datebase_U0_ac");
        ToolSession& s = h.open(1004);
        EXPECT_EQ(h.titles(), std::vector<std::string>{"出错：获取Uo～αc值对应表失败！"});
        fill(s, "200", "3.5", "4", "2.5", "24", "1");
        s.calcButton();
        EXPECT_EQ(h.lastToast(), "输入列表不能为空");
    }
    {
        Harness h;
        ToolSession& s = h.open(1004);
        fill(s, "200", "3.5", "4", "2.5", "24", "1");
        s.set("I_管材id", "999");
        s.calcButton();
        // An rfind from position 0 that returns 0 means "starts with"; only the prefix is fixed
        // here, not the rest of the message.
        EXPECT_EQ(h.lastToast().rfind("出错：", 0), 0u) << h.lastToast();
    }
}

TEST(Tool1004, AddValidatesInOrder) {
    Harness h;
    ToolSession& s = h.open(1004);
    // Two fields are wrong at once, so the toast shows which is checked first. Once the
    // equivalents are valid, the hours are reported.
    s.set("S_户均当量", "x");
    s.set("S_用水小时_h", "0");
    s.action("add", {});
    EXPECT_EQ(h.lastToast(), "户均当量必须是有效数字");
    s.set("S_户均当量", "4");
    s.action("add", {});
    EXPECT_EQ(h.lastToast(), "用水小时必须大于0");
    EXPECT_EQ(s.state["I_总行数"], 0);
    s.set("S_用水小时_h", "24");
    s.action("add", {});
    EXPECT_EQ(h.lastToast(), "添加成功");
    EXPECT_EQ(s.state["I_总行数"], 1);
    EXPECT_EQ(s.state["S_用水定额_lpd1"], "130");
}

TEST(Tool1004, DeletingTheMiddleRowRenumbers) {
    Harness h;
    ToolSession& s = h.open(1004);
    fill(s, "100", "3", "4", "2", "24", "1");
    fill(s, "200", "3", "4", "2", "24", "2");
    fill(s, "300", "3", "4", "2", "24", "3");
    s.calcButton();
    ASSERT_TRUE(s.computed);
    // Copied before the deletion, which removes the key ending in 3. The calculated probability
    // has to move down to row 2 together with the inputs.
    const J u0third = s.state["S_支管平均出流概率U0_百分之3"];
    s.action("delete", {"2"});
    EXPECT_EQ(h.lastToast(), "删除成功");
    EXPECT_EQ(s.state["I_总行数"], 2);
    EXPECT_EQ(s.state["S_用水定额_lpd2"], "300");
    EXPECT_EQ(s.state["S_相同户数2"], "3");
    EXPECT_EQ(s.state["S_支管平均出流概率U0_百分之2"], u0third);
    EXPECT_FALSE(s.state.contains("S_用水定额_lpd3"));
    EXPECT_FALSE(s.state.contains("S_支管平均出流概率U0_百分之3"));
    EXPECT_EQ(s.view()["stale"], true);
    EXPECT_FALSE(s.bookButton().empty());  // calculated anew before the book
    EXPECT_TRUE(s.computed);
    J table = s.view()["tables"][0];
    ASSERT_EQ(table["rows"].size(), 2u);
    EXPECT_EQ(table["rows"][1]["cells"][6]["action"], "delete 2");
    EXPECT_THROW(s.action("delete", {"3"}), std::invalid_argument);
}

TEST(Tool1004, ResidentialTypeResetsNormsEvenWhenChosenAgain) {
    Harness h;
    ToolSession& s = h.open(1004);
    s.set("S_用水定额_lpd", "250");
    // Type 1 is already chosen, yet setting it again must replace the typed 250. A setter that
    // skipped unchanged values would break this.
    s.set("I_住宅类型id", "1");
    EXPECT_EQ(s.state["S_用水定额_lpd"], "130");
    s.set("I_住宅类型id", "3");
    // The form takes the number before the "~" of the range, so 200~350 gives 200 and 2.3~1.8
    // gives 2.3, although that range runs downwards.
    EXPECT_EQ(s.state["S_用水定额_lpd"], "200");
    EXPECT_EQ(s.state["S_时变化系数kh"], "2.3");
    EXPECT_EQ(s.state["S_时变化系数hint"], "2.3~1.8");
    EXPECT_EQ(findCell(s.view()["params"], "S_用水定额_lpd")["placeholder"], "200~350");
    // The ranges stay beside the fields, which now hold values; other placeholders are only placeholders.
    const J params = s.view()["params"];
    EXPECT_EQ(findCell(params, "S_用水定额_lpd")["hint"], "200~350");
    EXPECT_EQ(findCell(params, "S_时变化系数kh")["hint"], "2.3~1.8");
    EXPECT_FALSE(findCell(params, "S_户均人数").contains("hint"));
}

TEST(Tool1004, EquivalentsPanel) {
    Harness h;
    ToolSession& s = h.open(1004);
    s.action("panel", {});
    J panel = s.view()["panel"];
    ASSERT_EQ(panel["rows"].size(), 3u);
    EXPECT_EQ(panel["rows"][0]["cells"][1]["value"], "1.0");  // after the last "~"
    // Panel rows are counted from 0, unlike the numbered rows of the main table, and the edit is
    // passed as "member=value".
    s.action("panel-set", {"0", "FDLShow=0.9"});
    s.action("panel-single", {"true"});  // the edit is lost
    EXPECT_EQ(s.view()["panel"]["rows"][0]["cells"][1]["value"], "0.7");
    s.action("panel-single", {"false"});

    // All counts 0: the form keeps its value, the panel closes.
    s.action("panel-confirm", {});
    EXPECT_EQ(s.state["S_户均当量"], "4");
    EXPECT_FALSE(s.view().contains("panel"));

    s.action("panel", {});
    s.action("panel-set", {"1", "FNum=x"});
    // A refused confirmation keeps the panel and its entries, so the next edit can correct the
    // same row.
    s.action("panel-confirm", {});
    EXPECT_EQ(h.lastToast(), "\"洗脸盆\"数量必须是有效数字");
    EXPECT_TRUE(s.view().contains("panel"));
    s.action("panel-set", {"1", "FNum=-1"});
    s.action("panel-confirm", {});
    EXPECT_EQ(h.lastToast(), "\"洗脸盆\"数量必须不小于0");

    s.action("panel-set", {"0", "FNum=1"});
    s.action("panel-set", {"1", "FNum=2"});
    s.action("panel-set", {"2", "FNum=1"});
    s.action("panel-segments", {"2"});
    s.action("panel-confirm", {});
    // (1×1.0 + 2×0.75 + 1×0.5) × 2 = 6
    EXPECT_EQ(s.state["S_户均当量"], "6.00");
    EXPECT_FALSE(s.view().contains("panel"));

    s.action("panel", {});
    // Clearing sets the counts to 0 but leaves the panel open.
    s.action("panel-clear", {});
    const J v = s.view();
    for (const auto& r : v["panel"]["rows"]) EXPECT_EQ(r["cells"][2]["value"], "0");

    // Closed without confirming: the form keeps its value.
    s.action("panel-set", {"0", "FNum=3"});
    s.action("panel-close", {});
    EXPECT_FALSE(s.view().contains("panel"));
    EXPECT_EQ(s.state["S_户均当量"], "6.00");
    // This action takes no argument, and an extra one is an exception instead of being ignored.
    EXPECT_THROW(s.action("panel-close", {"1"}), std::invalid_argument);
}

TEST(Tool1004, RestoresAndRecalculatesOnOptionChange) {
    Harness h;
    {
        ToolSession& s = h.open(1004);
        fill(s, "200", "3.5", "4", "2.5", "24", "10");
        s.calcButton();
        ASSERT_TRUE(s.computed);
    }
    ToolSession& s = h.open(1004);
    EXPECT_TRUE(s.computed);
    EXPECT_EQ(s.state["I_总行数"], 1);
    // Kept as a separate string because the option change rewrites the result. Going from two
    // decimals to four must make the text exactly two characters longer.
    const std::string two = s.result["S_流量_ls"];
    h.option([](Options& o) { o.decimalPlaces = 4; });
    EXPECT_NE(s.result["S_流量_ls"], two);
    EXPECT_EQ(s.result["S_流量_ls"].get<std::string>().size(), two.size() + 2);
}

}  // namespace
}  // namespace aq::test
