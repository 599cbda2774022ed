/*
 * Covers the head loss along a path of pipe segments, from the outlet back to the start, which
 * ends in the pressure needed there. Segments are typed into entry fields and moved into numbered
 * rows by the add action; calcButton then finds a diameter for each row and sums the losses. A
 * row's values live in the flat state under the field name followed by the row number. The tests
 * build a path this way, or overlay values into existing rows to get past the checks of add.
 */
#include <gtest/gtest.h>

#include "harness.h"

namespace aq::test {
namespace {

struct Harness1010 : Harness {
    Harness1010() { data["calcbook_01010"] = percentEncode(projectTemplate(1010)); }
};

// Fills the entry fields and runs add, which is where they are checked. Whether the row was taken
// shows in the toast and in the row count.
void addSegment(ToolSession& s, const char* name, const char* length, const char* ng) {
    s.set("S_tmp管段名称", name);
    s.set("S_tmp管段长度_m", length);
    s.set("S_tmp管段当量", ng);
    s.action("add", {});
}

TEST(Tool1010, AddingChecksTheSegment) {
    struct Case {
        const char* name;
        const char* length;
        const char* ng;
        const char* message;
    };
    // A name made of one blank counts as empty. Empty, non-numeric and non-positive numbers each
    // have their own wording.
    const Case cases[] = {
        {" ", "3", "4", "管段名称不能为空"},    {"1-2", "", "4", "管段长度不能为空"},
        {"1-2", "0", "4", "管段长度必须大于0"}, {"1-2", "x", "4", "管段长度必须是有效数字"},
        {"1-2", "3", "0", "管段当量必须大于0"}, {"1-2", "3", "-2", "管段当量必须大于0"},
        {"1-2", "3", "0.5", "添加成功"},  // below one equivalent is refused by the method that needs it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        Harness1010 h;
        ToolSession& s = h.open(1010);
        addSegment(s, c.name, c.length, c.ng);
        EXPECT_EQ(h.lastToast(), c.message);
        // A refused segment must not leave a row behind.
        EXPECT_EQ(s.state["I_总行数"], std::string(c.message) == "添加成功" ? 1 : 0);
    }
}

// What stops a calculation of a path of two segments, and in whose words.
TEST(Tool1010, CalculationStopsWithAClearMessage) {
    struct Case {
        // Names the case in the trace, because the message can be null.
        const char* about;
        std::vector<std::pair<const char*, J>> set;
        // Null means that the calculation must succeed.
        const char* message;
    };
    // A digit at the end of a key is the row: S_管段长度_m2 is the length in metres of row 2, not an
    // area. α is read by method 2 alone, so a zero passes under the default method. The equivalent
    // works the other way round: 0.5 stops the default method but not method 2.
    const Case cases[] = {
        {"U0 empty", {{"S_平均出流概率U0_百分之", ""}}, "平均出流概率U0不能为空"},
        {"U0 zero", {{"S_平均出流概率U0_百分之", "0"}}, "平均出流概率U0必须大于0"},
        {"α only checked in its method", {{"S_建筑系数", "0"}}, nullptr},
        {"α zero", {{"I_计算方法", 2}, {"S_建筑系数", "0"}}, "建筑系数必须大于0"},
        {"largest flow", {{"I_计算方法", 2}, {"S_最大卫生器具给水额定流量_ls", ""}}, "最大器具流量不能为空"},
        {"C", {{"S_海澄威廉系数", "0"}}, "海威系数必须大于0"},
        {"H1 may be zero", {{"S_几何高差_m", "0"}}, nullptr},
        {"H1 below zero", {{"S_几何高差_m", "-1"}}, "几何高差必须不小于0"},
        {"meter loss", {{"S_水表水头损失", "abc"}}, "水表水头损失必须是有效数字"},
        {"outlet pressure", {{"S_最不利点工作压力", "0"}}, "最不利点工作压力必须大于0"},
        {"a restored zero length", {{"S_管段长度_m2", "0"}}, "管段2-3长度必须大于0"},
        {"a restored empty name", {{"S_管段名称1", ""}}, "管段名称不能为空"},
        {"Ng below one in dwellings", {{"S_管段当量1", "0.5"}}, "出错：管段1-2卫生器具当量总数不应小于1！"},
        {"Ng below one in public buildings", {{"I_计算方法", 2}, {"S_管段当量1", "0.5"}}, nullptr},
        {"no diameter fast enough", {{"S_管段当量2", "100000"}}, "管段2-3：请选择有更大管径的管材"},
        {"material gone", {{"I_管材id", 999}}, "出错：所选管材已不在管道数据中"},
        {"unknown unit", {{"S_水表水头损失单位", "bar2"}}, "出错：压力换算失败"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.about);
        Harness1010 h;
        ToolSession& s = h.open(1010);
        // Both rows pass the checks of add. The bad values are laid over them afterwards, as a
        // restored form could bring them.
        addSegment(s, "1-2", "3", "4");
        addSegment(s, "2-3", "5", "8");
        s.overlay([&] {
            J v = J::object();
            for (const auto& [k, value] : c.set) v[k] = value;
            return v;
        }());
        // The two adds left toasts of their own, which would end up in the list compared below.
        h.toasts.clear();
        s.calcButton();
        if (c.message) {
            EXPECT_FALSE(s.computed);
            // Comparing the full list also proves that the calculation stops at its first failure
            // and does not report a second one.
            EXPECT_EQ(h.titles(), std::vector<std::string>{c.message});
            EXPECT_EQ(s.result["S_起点所需压力"], "");
        } else {
            EXPECT_TRUE(s.computed) << h.lastToast();
        }
    }
}

TEST(Tool1010, EmptyPathAsksForSegments) {
    Harness1010 h;
    ToolSession& s = h.open(1010);
    // An empty path is no error on opening; the request for segments waits until a calculation is
    // asked for.
    EXPECT_TRUE(h.toasts.empty()) << h.lastToast();
    EXPECT_FALSE(s.computed);
    s.calcButton();
    EXPECT_EQ(h.lastToast(), "请先添加管段");
}

TEST(Tool1010, SegmentNamesRunOnTowardTheStart) {
    Harness1010 h;
    ToolSession& s = h.open(1010);
    EXPECT_EQ(s.state["S_tmp管段名称"], "1-2");
    addSegment(s, "1-2", "3", "4");
    EXPECT_EQ(s.state["S_tmp管段名称"], "2-3");
    // Adds again without refilling: the proposed name goes in with the length and equivalent still
    // standing in the fields.
    s.action("add", {});
    EXPECT_EQ(s.state["S_管段名称2"], "2-3");
    EXPECT_EQ(s.state["S_tmp管段名称"], "3-4");
    addSegment(s, "立管JL-1", "3", "4");
    // A name that is not a pair of numbers cannot be counted on, so it is proposed again
    // unchanged.
    EXPECT_EQ(s.state["S_tmp管段名称"], "立管JL-1");
}

// The losses add up from the outlet: each row's running sum is the last one's
// plus its own, and the start needs H1 + ΣH + H3 + H4 in metres.
TEST(Tool1010, LossesAccumulateFromTheOutlet) {
    Harness1010 h;
    ToolSession& s = h.open(1010);
    addSegment(s, "1-2", "3", "4");
    addSegment(s, "2-3", "3", "8");
    addSegment(s, "3-4", "12.5", "40");
    s.calcButton();
    ASSERT_TRUE(s.computed) << h.lastToast();
    // This refers to the live state, so the checks after the delete see the renumbered rows.
    const J& st = s.state;
    auto num = [&](const std::string& k) { return std::stod(st[k].get<std::string>()); };
    EXPECT_NEAR(num("S_累计水头损失_kpa2"), num("S_累计水头损失_kpa1") + num("S_管段水头损失_kpa2"), 1e-12);
    EXPECT_NEAR(num("S_累计水头损失_kpa3"), num("S_累计水头损失_kpa2") + num("S_管段水头损失_kpa3"), 1e-12);
    // A larger flow never gets a smaller pipe.
    EXPECT_LE(std::stod(st["S_管径_mm1"].get<std::string>()), std::stod(st["S_管径_mm3"].get<std::string>()));
    // 15 m is the height difference H1. The last two terms are 0.01 and 0.1 MPa at 101.972 m per
    // MPa.
    EXPECT_NEAR(num("S_起点所需压力_mh2o"), 15 + num("S_管路总水头损失_mh2o") + 1.01972 + 10.1972, 1e-12);

    // Deleting the middle segment takes its results with it; the sums are stale until recalculated.
    const J lastLoss = st["S_管段水头损失_kpa3"];
    s.action("delete", {"2"});
    EXPECT_EQ(st["S_管段名称2"], "3-4");
    EXPECT_EQ(st["S_管段水头损失_kpa2"], lastLoss);
    // Asked with contains, because operator[] on a const J must not be given a missing key.
    EXPECT_FALSE(st.contains("S_累计水头损失_kpa3"));
    EXPECT_TRUE(s.stale);
}

TEST(Tool1010, MainUnitShowsTheStartPressure) {
    Harness1010 h;
    ToolSession& s = h.open(1010);
    addSegment(s, "1-2", "3", "4");
    s.calcButton();
    ASSERT_TRUE(s.computed) << h.lastToast();
    const std::string mpa = s.result["S_起点所需压力"];
    h.option([](Options& o) { o.pressureMainUnit = "mH2O"; });
    // With metres as the main unit both keys carry the same number, so the view drops the separate
    // row in metres.
    EXPECT_EQ(s.result["S_起点所需压力"], s.result["S_起点所需压力_m"]);
    EXPECT_NE(s.result["S_起点所需压力"], mpa);
    EXPECT_FALSE(findCell(s.view()["results"], "S_起点所需压力_m").is_object());
}

TEST(Tool1010, BookKeepsOnlyTheChosenMethod) {
    for (int m : {1, 2}) {
        SCOPED_TRACE(m);
        Harness1010 h;
        ToolSession& s = h.open(1010);
        s.set("I_计算方法", m);
        // The valve option is on in both runs, but its extra 1.20 L/s belongs to the flow formula
        // of method 2 and must stay out of the other book.
        s.set("B_有大便器延时自闭阀", true);
        addSegment(s, "1-2", "3", "4");
        addSegment(s, "2-3", "3", "8");
        s.calcButton();
        ASSERT_TRUE(s.computed) << h.lastToast();
        const std::string book = s.bookButton();
        EXPECT_EQ(book.find("<--"), std::string::npos) << book;
        // Comparing two booleans tests both directions: the text is present for its own method and
        // absent for the other.
        EXPECT_EQ(book.find("αc = 0.01512") != std::string::npos, m == 1) << book;
        EXPECT_EQ(book.find("管段2-3：U = ") != std::string::npos, m == 1) << book;
        EXPECT_EQ(book.find("qg = 0.2 × α × Ng^0.5") != std::string::npos, m == 2) << book;
        EXPECT_EQ(book.find("另加 1.20 L/s") != std::string::npos, m == 2) << book;
    }
}

}  // namespace
}  // namespace aq::test
