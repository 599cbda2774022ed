/*
 * Tests tool 1006, which turns counts of water fittings into a design flow and picks a pipe
 * diameter for it. The tests fill a harness with tables, open a session on it, edit lines or
 * options and then read the state, the results, the toasts and the book text. The tables must be
 * in place before the opening, because that is when the fitting lines are built. The calculate
 * button checks the input, sums ordinary fittings and flush valves separately and, on success,
 * saves a record that the next opening restores.
 */
#include <array>
#include <functional>

#include <gtest/gtest.h>

#include "fixture_percent_data.h"

namespace aq::test {
namespace {

// The tables go in before the opening, which builds the fitting lines from them. The session is
// used together with h, so the caller keeps h alive for as long as it uses the reference.
ToolSession& open1006(Harness& h) {
    addPercentData(h);
    return h.open(1006);
}

TEST(Tool1006, BuildsTheFixtureLinesOfTheBuildingType) {
    Harness h;
    ToolSession& s = open1006(h);
    EXPECT_TRUE(h.toasts.empty()) << h.lastToast();
    EXPECT_FALSE(s.computed);  // every count 0: nothing calculated on opening
    EXPECT_EQ(s.state["S_建筑类型"], "宿舍(设公用盥洗卫生间)");
    EXPECT_EQ(s.state["I_管材id"], 1);
    EXPECT_EQ(s.state["S_相同管段数"], "1");
    const J& lines = s.state["showFittingData"];
    ASSERT_EQ(lines.size(), 3u);  // 淋浴器 has no percentage for type 1
    // Count, flow and percentage are texts, so the trailing zero of "0.20" matters here, while the
    // id is a number.
    EXPECT_EQ(lines[0], (J{{"id", 1}, {"FName", "洗涤盆"}, {"FNum", "0"}, {"FFlow", "0.20"}, {"FPersent", "33"}}));
    EXPECT_EQ(lines[1]["FFlow"], "0.10");
    EXPECT_EQ(lines[1]["FPersent"], "70");  // the part after the last "~"
    EXPECT_EQ(lines[2]["FFlow"], "1.20");
    EXPECT_EQ(lines[2]["FPersent"], "2");

    J table = s.view()["tables"][0];
    EXPECT_EQ(table["columns"], (J{"给水配件名称", "数量", "流量L/s", "给水百分数"}));
    // The action ends in "=" so that the typed value can follow it. Its 1 is the line's position
    // counted from 0, the same index that fitting-set takes elsewhere in these tests.
    EXPECT_EQ(table["rows"][1]["cells"][3]["action"], "fitting-set 1 FPersent=");
}

// Both a switch and a change of type rebuild the lines, but the counts survive a switch alone. A
// count follows its fitting and not its position: the flush valve's 2 moves from index 2 to index
// 3 when the shower line appears before it.
TEST(Tool1006, SwitchesKeepTheCountsTheBuildingTypeResetsThem) {
    Harness h;
    ToolSession& s = open1006(h);
    setLine(s, 0, "3");
    setLine(s, 2, "2");  // the flush valve
    s.calcButton();
    ASSERT_TRUE(s.computed) << h.lastToast();

    // The switch replaces the flows but does not calculate, so the view is stale until the button
    // is pressed again.
    s.set("calcSingleWater", true);
    EXPECT_EQ(lineField(s, 0, "FFlow"), "0.14");  // FDL2 0.70 × 0.2
    EXPECT_EQ(lineField(s, 0, "FNum"), "3");
    EXPECT_EQ(lineField(s, 2, "FNum"), "2");
    EXPECT_TRUE(s.view()["stale"].get<bool>());
    s.calcButton();
    EXPECT_FALSE(s.view()["stale"].get<bool>());

    // 淋浴器 has no percentage for the type: shown, it comes in at 0 between the counted lines.
    s.set("showAllFitting", true);
    ASSERT_EQ(s.state["showFittingData"].size(), 4u);
    EXPECT_EQ(lineField(s, 0, "FNum"), "3");
    EXPECT_EQ(lineField(s, 2, "FName"), "淋浴器");
    EXPECT_EQ(lineField(s, 2, "FNum"), "0");
    EXPECT_EQ(lineField(s, 3, "FNum"), "2");
    EXPECT_TRUE(s.view()["stale"].get<bool>());
    // The 5 goes to a line that is about to be hidden. Afterwards index 2 is the flush valve again
    // with its own 2, and showing the hidden line once more brings it back at 0, not 5.
    setLine(s, 2, "5");
    s.set("showAllFitting", false);  // a hidden line's count goes with it
    ASSERT_EQ(s.state["showFittingData"].size(), 3u);
    EXPECT_EQ(lineField(s, 2, "FNum"), "2");
    s.set("showAllFitting", true);
    EXPECT_EQ(lineField(s, 2, "FNum"), "0");

    s.set("showAllFitting", false);
    s.set("I_建筑类型id", "1");  // the same type again still rebuilds, from zero
    EXPECT_EQ(lineField(s, 0, "FNum"), "0");

    // Type 2 has a percentage for the shower but none for the washbasin, so its three visible
    // lines are not the three of type 1.
    s.set("I_建筑类型id", "2");
    EXPECT_EQ(s.state["S_建筑类型"], "工业企业生活间");
    ASSERT_EQ(s.state["showFittingData"].size(), 3u);
    EXPECT_EQ(lineField(s, 1, "FName"), "淋浴器");

    s.set("showAllFitting", "true");  // as the command line sends it
    EXPECT_EQ(s.state["showAllFitting"], true);
    ASSERT_EQ(s.state["showFittingData"].size(), 4u);
    EXPECT_EQ(lineField(s, 1, "FName"), "洗手盆");
    EXPECT_EQ(lineField(s, 1, "FPersent"), "0");
}

// Washbasins give 0.10 × 10 × 50 % = 0.5 L/s. The valves give 1.20 × 2 × 2 % = 0.048 L/s, which is
// raised to the minimum of 1.2, and the two parts add up to 1.7 L/s.
TEST(Tool1006, WorkedExampleWithTheValveMinimum) {
    Harness h;
    ToolSession& s = open1006(h);
    setLine(s, 1, "10", "0.10", "50");
    setLine(s, 2, "2", "1.20", "2");
    s.calcButton();
    ASSERT_TRUE(s.computed) << h.lastToast();
    EXPECT_EQ(s.state["S_除大便器自闭阀外qnb"], "0.5");
    EXPECT_EQ(s.state["S_大便器自闭阀流量初算_ls"], "0.048");
    EXPECT_EQ(s.state["S_大便器自闭阀流量_ls"], "1.2");
    EXPECT_EQ(s.state["S_设计秒流量初算1_ls"], "1.7");
    // The largest flow of a single fixture keeps the text of its line, hence 1.20 next to the
    // computed 1.2. The sum of 1.7 is above it, so it does not change the design flow here.
    EXPECT_EQ(s.state["S_最大卫生器具给水额定流量_ls"], "1.20");
    EXPECT_EQ(s.state["S_设计秒流量_ls"], "1.7");
    EXPECT_EQ(s.state["S_设计秒流量_m3s"], "0.0017");
    EXPECT_EQ(s.state["B_有大便器自闭阀"], true);
    EXPECT_EQ(s.state["S_给水配件列表"], "洗手盆  10  0.10  50\n大便器：自闭式冲洗阀  2  1.20  2\n");
    // 1.7 L/s: DN40 (41 mm) runs at 1.29 m/s, over 1.2; DN50 (53 mm) at 0.77 m/s.
    EXPECT_EQ(s.result["S_设计秒流量_ls"], "1.70");
    EXPECT_EQ(s.result["S_最优管径"], "DN50");
    EXPECT_EQ(s.result["S_平均流速_ms"], "0.77");
    EXPECT_EQ(s.state["S_管材"], "镀锌钢管");
    EXPECT_EQ(cacheLoad(h.cache, "save_1006")["showFittingData"][1]["FNum"], "10");

    std::string book = s.bookButton();
    EXPECT_EQ(book.find("<--"), std::string::npos) << book;
    // The book carries one of two remarks on flush valves. With a valve counted it must say that
    // they are calculated separately, and the remark that none was included must be absent.
    EXPECT_NE(book.find("大便器自闭式冲洗阀单列计算"), std::string::npos) << book;
    EXPECT_EQ(book.find("没有计入大便器自闭式冲洗阀"), std::string::npos);
    EXPECT_NE(book.find("洗手盆  10  0.10  50\n大便器：自闭式冲洗阀  2  1.20  2\n"), std::string::npos);
    EXPECT_NE(book.find("q1 = qnb + qv = 0.50 + 1.20 = 1.70 L/s"), std::string::npos) << book;
    EXPECT_NE(book.find("最优管径 DN50，流速 v = 0.77 m/s"), std::string::npos) << book;
}

// Two lower limits act one after the other: the valve part is raised to 1.2 L/s if a valve is
// counted, then the total is raised to the largest flow of a single counted fixture.
TEST(Tool1006, DesignFlowBounds) {
    struct Case {
        const char* what;
        // The first text is the line's position from 0, converted by std::stoi before the other
        // three go to setLine.
        std::vector<std::array<const char*, 4>> lines;  // line, count, flow, percentage
        const char* segments;
        const char* valves;
        // Compared as text: a computed flow reads 0.5, while a flow raised to that of a fixture
        // keeps the writing of its line, 0.20.
        const char* design;
        bool valve;
    };
    // First case: 1.20 × 25 × 5 % = 1.5, already above 1.2. Third case: 0.20 × 1 × 33 % = 0.066,
    // raised to 0.20. In the last case a minimum applied per segment would give 2.4 for the valves
    // instead of 1.2.
    const Case cases[] = {
        {"valves above the minimum keep their sum", {{"2", "25", "1.20", "5"}}, "1", "1.5", "1.5", true},
        {"no valve counted adds nothing", {{"1", "10", "0.10", "50"}}, "1", "0", "0.5", false},
        {"one fixture rises to its own flow", {{"0", "1", "0.20", "33"}}, "1", "0", "0.20", false},
        // 1.20 × 2 % × 2 × 2 = 0.096 before the minimum; 0.10 × 50 % × 10 × 2 = 1
        {"segments multiply before the minimum",
         {{"1", "10", "0.10", "50"}, {"2", "2", "1.20", "2"}},
         "2",
         "1.2",
         "2.2",
         true},
    };
    for (const Case& c : cases) {
        // A new harness per case keeps counts and the saved record of one case out of the next.
        Harness h;
        ToolSession& s = open1006(h);
        s.set("S_相同管段数", c.segments);
        for (const auto& l : c.lines) setLine(s, std::stoi(l[0]), l[1], l[2], l[3]);
        s.calcButton();
        ASSERT_TRUE(s.computed) << c.what << ": " << h.lastToast();
        EXPECT_EQ(s.state["S_大便器自闭阀流量_ls"], c.valves) << c.what;
        EXPECT_EQ(s.state["S_设计秒流量_ls"], c.design) << c.what;
        EXPECT_EQ(s.state["B_有大便器自闭阀"], c.valve) << c.what;
        std::string book = s.bookButton();
        EXPECT_EQ(book.find("<--"), std::string::npos) << c.what;
        EXPECT_EQ(book.find("大便器自闭式冲洗阀单列计算") != std::string::npos, c.valve) << c.what;
    }
}

// A stop leaves the session uncalculated, the result empty and the cache without a record,
// whatever the reason.
TEST(Tool1006, StopsAndMessages) {
    struct Case {
        const char* what;
        std::function<void(ToolSession&)> input;
        const char* toast;  // "" : a stop without a message
    };
    const Case cases[] = {
        {"all counts 0", [](ToolSession&) {}, "请先设置给水配件的数量"},
        {"counts are checked before flows",
         [](ToolSession& s) {
             setLine(s, 0, "1", "x");
             setLine(s, 2, "-1");
         },
         "\"大便器：自闭式冲洗阀\"数量必须不小于0"},
        {"flows before percentages",
         [](ToolSession& s) {
             s.action("fitting-set", {"1", "FPersent="});
             s.action("fitting-set", {"0", "FFlow=abc"});
         },
         "\"洗涤盆\"流量必须是有效数字"},
        {"an empty percentage",
         [](ToolSession& s) {
             // All counts are still 0 here, yet the percentage is reported: the fields are checked
             // before the message about missing counts, also on lines that are not counted.
             s.action("fitting-set", {"1", "FPersent="});
         },
         "\"洗手盆\"给水百分数不能为空"},
        {"a counted line without percentage takes no part", [](ToolSession& s) { setLine(s, 0, "5", "", "0"); }, ""},
        {"segments 0",
         [](ToolSession& s) {
             setLine(s, 0, "5");
             s.set("S_相同管段数", "0");
         },
         "相同管段数必须大于0"},
        {"no diameter is large enough", [](ToolSession& s) { setLine(s, 0, "800", "0.20", "100"); },
         "请选择有更大管径的管材"},
    };
    for (const Case& c : cases) {
        Harness h;
        ToolSession& s = open1006(h);
        c.input(s);
        // Clears whatever the input steps may have shown, so that the last toast can only come
        // from the calculation. The case without a message depends on this.
        h.toasts.clear();
        s.calcButton();
        EXPECT_FALSE(s.computed) << c.what;
        EXPECT_EQ(h.lastToast(), c.toast) << c.what;
        EXPECT_EQ(s.result["S_设计秒流量_ls"], "") << c.what;
        EXPECT_TRUE(cacheLoad(h.cache, "save_1006").is_null()) << c.what;
    }

    Harness h;
    ToolSession& s = open1006(h);
    setLine(s, 0, "5");
    s.set("S_相同管段数", "x");
    s.calcButton();
    EXPECT_EQ(h.lastToast(), "相同管段数必须是有效数字");
    // A position past the three lines, or a field that cannot be edited, is a wrong command and
    // throws instead of showing a toast.
    EXPECT_THROW(s.action("fitting-set", {"3", "FNum=1"}), std::invalid_argument);
    EXPECT_THROW(s.action("fitting-set", {"0", "FName=x"}), std::invalid_argument);
    // The value arrives split over two arguments and is joined to "12".
    s.action("fitting-set", {"0", "FNum=1", "2"});  // blanks are dropped as typed
    EXPECT_EQ(lineField(s, 0, "FNum"), "12");
}

TEST(Tool1006, RestoresAsSavedAndRecalculatesOnOptions) {
    Harness h;
    {
        ToolSession& s = open1006(h);
        setLine(s, 1, "10", "0.10", "50");
        s.calcButton();
        ASSERT_TRUE(s.computed);
    }
    // The table changed since: the saved lines come back as they were.
    h.data["datebase_UseWaterPersent"] = nlohmann::json::array({percentRow(9, "别的", "1.00", "1.00", {{1, "10"}})});
    // Type 1 in the replaced table would give a single line, so three lines with the count 10 can
    // only come from the saved record.
    ToolSession& s = h.open(1006);
    EXPECT_TRUE(s.computed);
    ASSERT_EQ(s.state["showFittingData"].size(), 3u);
    EXPECT_EQ(lineField(s, 1, "FNum"), "10");
    EXPECT_EQ(s.result["S_设计秒流量_ls"], "0.50");
    // An option change calculates again by itself, without the button: 0.10 × 10 × 50 % = 0.5, now
    // with four places.
    h.option([](Options& o) { o.decimalPlaces = 4; });
    EXPECT_EQ(s.result["S_设计秒流量_ls"], "0.5000");

    // With every count 0 an option change calculates nothing.
    Harness z;
    open1006(z);
    z.option([](Options& o) { o.decimalPlaces = 3; });
    EXPECT_TRUE(z.toasts.empty()) << z.lastToast();
}

TEST(Tool1006, MissingTables) {
    Harness h;
    addPercentData(h);
    // Erasing after the full fill leaves the other fixture data in place, so just these two tables
    // are reported.
    h.data.erase("datebase_UseWaterPersent");
    h.data.erase("datebase_pipe");
    ToolSession& s = h.open(1006);
    EXPECT_EQ(h.titles(),
              (std::vector<std::string>{"出错：获取管道数据失败！", "出错：获取卫生器具同时给水百分数数据失败！"}));
    EXPECT_TRUE(s.state["showFittingData"].empty());
    h.toasts.clear();
    // Without any lines the button stops silently, unlike the case where lines exist and all their
    // counts are 0.
    s.calcButton();
    EXPECT_TRUE(h.toasts.empty());
    EXPECT_FALSE(s.computed);
}

}  // namespace
}  // namespace aq::test
