/*
 * Checks tool 3003, which gets the design flow from counted fixtures: count × flow × percentage,
 * summed over the lines, with one water closet's flow as the floor. A building type supplies the
 * lines and their percentages, and the tool then picks a horizontal pipe and a stack for the flow.
 * Counts start at 0, so opening does not calculate until a successful run has been saved. Tests
 * enter counts line by line, press the button and compare state, result, description and book.
 */
#include <functional>

#include <gtest/gtest.h>

#include "fixture_percent_data.h"

namespace aq::test {
namespace {

// Adds the fixture data before opening, for the first open on a Harness. A restart on the same
// Harness calls h.open directly, as the data is still there.
ToolSession& open3003(Harness& h) {
    addPercentData(h);
    return h.open(3003);
}

TEST(Tool3003, OpensWithTheBuildingTypesFixtures) {
    Harness h;
    ToolSession& s = open3003(h);
    EXPECT_TRUE(h.toasts.empty()) << h.lastToast();
    EXPECT_FALSE(s.computed);
    EXPECT_EQ(s.state["I_管材id"], 77);
    EXPECT_EQ(s.state["S_建筑类型"], "宿舍(设公用盥洗卫生间)");
    const J& lines = s.state["showFittingData"];
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], (J{{"id", 1}, {"FName", "洗脸盆"}, {"FNum", "0"}, {"FFlow", "0.25"}, {"FPersent", "80"}}));
    EXPECT_EQ(lines[3]["FFlow"], "1.50");   // 1.2~1.5: the upper end, two decimals
    EXPECT_EQ(lines[3]["FPersent"], "70");  // 50~70
    J v = s.view();
    EXPECT_EQ(v["tables"][0]["columns"], (J{"排水配件名称", "数量", "流量L/s", "排水百分数"}));
    EXPECT_EQ(findCell(v["paramsAfter"], "showAllFitting")["text"], "显示全部排水配件");

    // Turning the box on lists every fixture, the foreign ones at 0 %, and keeps the counts.
    setLine(s, 0, "3");
    s.calcButton();
    ASSERT_TRUE(s.computed) << h.lastToast();
    // Showing more lines after a calculation marks the view as stale but keeps the count of 3
    // already entered.
    s.set("showAllFitting", true);
    ASSERT_EQ(s.state["showFittingData"].size(), 5u);
    EXPECT_EQ(lineField(s, 4, "FPersent"), "0");
    EXPECT_EQ(lineField(s, 0, "FNum"), "3");
    EXPECT_TRUE(s.view()["stale"].get<bool>());
    // Another building type starts a new count, also on a line both types list.
    setLine(s, 1, "4");
    s.set("I_建筑类型id", "2");
    EXPECT_EQ(lineField(s, 1, "FName"), "大便器：冲洗水箱");
    EXPECT_EQ(lineField(s, 1, "FNum"), "0");
    EXPECT_EQ(lineField(s, 0, "FNum"), "0");
}

TEST(Tool3003, WorkedExamples) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, const char*>> counts;
        const char* sum;
        const char* closet;
        const char *design, *pipe, *pipeCapacity, *stack, *stackCapacity;
        const char* note;
    };
    // PVC-U De50/75/110/160 (bore 46/70.6/103.6/152), n 0.009, 26 ‰, half full:
    // 0.76, 2.38, 6.61, 18.37 L/s. Stack type 2: 2.0 L/s at 75, 4.0 and 6.4 above.
    const Case cases[] = {
        {"three fixtures",
         {{0, "10"}, {1, "4"}, {2, "6"}},
         "4.7",
         "1.50",
         "4.70",
         "De110",
         "6.61",
         "De160",
         "6.40",
         ""},
        // The flow alone needs De75; a water closet's drains are never below De110.
        {"one water closet",
         {{1, "1"}},
         "0.45",
         "1.50",
         "1.50",
         "De110",
         "6.61",
         "De110",
         "4.00",
         "管段连接大便器，横管、立管按最小管径De110选取"},
        // A trough sets no flow floor, but drains as a closet does.
        {"a trough",
         {{3, "1"}},
         "1.05",
         "0",
         "1.05",
         "De110",
         "6.61",
         "De110",
         "4.00",
         "管段连接大便器，横管、立管按最小管径De110选取"},
        // Counted with a percentage of 0 it drains nothing, yet it is there.
        {"a closet at 0 %",
         {{0, "2"}, {1, "1"}},
         "0.4",
         "0",
         "0.40",
         "De110",
         "6.61",
         "De110",
         "4.00",
         "管段连接大便器，横管、立管按最小管径De110选取"},
        {"no closet", {{0, "2"}}, "0.4", "0", "0.40", "De50", "0.76", "De75", "2.00", ""},
    };
    for (const Case& c : cases) {
        Harness h;
        ToolSession& s = open3003(h);
        for (const auto& [line, count] : c.counts) setLine(s, line, count);
        // A percentage of 0 takes away the closet's share and its floor of 1.50, leaving 2 × 0.25
        // × 80 % = 0.4 L/s, yet the closet still holds both pipes at De110.
        if (std::string(c.what) == "a closet at 0 %") s.action("fitting-set", {"1", "FPersent=0"});
        s.calcButton();
        ASSERT_TRUE(s.computed) << c.what << ": " << h.lastToast();
        EXPECT_EQ(s.state["S_设计秒流量初算1_ls"], c.sum) << c.what;
        EXPECT_EQ(s.state["S_大便器流量_ls"], c.closet) << c.what;
        EXPECT_EQ(s.result["S_设计秒流量_ls"], c.design) << c.what;
        EXPECT_EQ(s.result["S_横管管径"], c.pipe) << c.what;
        EXPECT_EQ(s.result["S_横管排水能力_ls"], c.pipeCapacity) << c.what;
        EXPECT_EQ(s.result["S_立管管径"], c.stack) << c.what;
        EXPECT_EQ(s.result["S_立管排水能力_ls"], c.stackCapacity) << c.what;
        EXPECT_EQ(s.view()["description"]["text"], c.note) << c.what;
        EXPECT_EQ(s.state["S_管材"], "PVC-U排水管");
        EXPECT_EQ(s.state["S_立管类型"], "伸顶通气卫生间");
        const std::string book = s.bookButton();
        EXPECT_EQ(book.find("<--"), std::string::npos) << book;
    }

    Harness h;
    ToolSession& s = open3003(h);
    setLine(s, 0, "10");
    setLine(s, 1, "4");
    s.calcButton();
    // The list has one line for each fixture in use, with count, flow and percentage; the fixtures
    // left at 0 do not appear.
    EXPECT_EQ(s.state["S_排水配件列表"], "洗脸盆  10  0.25  80\n大便器：冲洗水箱  4  1.50  30\n");
    const std::string book = s.bookButton();
    EXPECT_NE(book.find("洗脸盆  10  0.25  80\n大便器：冲洗水箱  4  1.50  30\n"), std::string::npos) << book;
    // 3.8 L/s: De110 horizontal, stack up to 4.0 L/s.
    EXPECT_NE(book.find("横管管径 De110，排水能力 6.61 L/s"), std::string::npos) << book;
    EXPECT_NE(book.find("立管管径 De110，最大设计排水能力 4.00 L/s"), std::string::npos) << book;
}

TEST(Tool3003, StopsAndMessages) {
    struct Case {
        const char* what;
        std::function<void(ToolSession&)> input;
        const char* toast;
        const char* designShown;  // the design flow stays shown after a pipe or stack stop
    };
    // The cases follow the steps of the calculation. Stops at the counts, percentages or segments
    // leave the design flow empty; stops at filling ratio, slope, pipe or stack come after it is
    // shown. 100 basins give 100 × 0.25 × 80 % = 20 L/s, above the 18.37 of De160. 40 give 8 L/s,
    // which that pipe carries but the stack, ending at 6.4, does not.
    const Case cases[] = {
        {"all counts 0",
         [](ToolSession& s) {
             // The flow on this line is no number, yet the message is about the counts: with
             // nothing counted the tool stops before it looks at the flows.
             s.action("fitting-set", {"0", "FFlow=x"});
         },
         "请先设置排水配件的数量", ""},
        {"a count that is no number is not 0", [](ToolSession& s) { setLine(s, 2, "a"); },
         "\"淋浴器\"数量必须是有效数字", ""},
        {"percentages last", [](ToolSession& s) { setLine(s, 0, "2", "", "-5"); }, "\"洗脸盆\"排水百分数必须不小于0",
         ""},
        {"segments below 0",
         [](ToolSession& s) {
             setLine(s, 0, "2");
             s.set("S_相同管段数", "-1");
         },
         "相同管段数必须大于0", ""},
        {"filling above 1",
         [](ToolSession& s) {
             setLine(s, 0, "2");
             s.set("S_充满度", "1.5");
         },
         "排水管道充满度取值应大于0且小于等于1", "0.40"},
        {"no slope",
         [](ToolSession& s) {
             setLine(s, 0, "2");
             s.set("S_坡度_千分之", " ");
         },
         "横管坡度不能为空", "0.40"},
        {"no pipe carries it", [](ToolSession& s) { setLine(s, 0, "100"); }, "请选择有更大管径的管材", "20.00"},
        {"no stack carries it", [](ToolSession& s) { setLine(s, 0, "40"); }, "立管流量过大，请分拆或更换立管形式！",
         "8.00"},
    };
    for (const Case& c : cases) {
        Harness h;
        ToolSession& s = open3003(h);
        c.input(s);
        // Clearing the toasts after the input makes sure that the message compared below comes
        // from the button.
        h.toasts.clear();
        s.calcButton();
        EXPECT_FALSE(s.computed) << c.what;
        EXPECT_EQ(h.lastToast(), c.toast) << c.what;
        EXPECT_EQ(s.result["S_设计秒流量_ls"], c.designShown) << c.what;
        EXPECT_EQ(s.result["S_立管管径"], "") << c.what;
        // No removal is needed before this check, because opening this tool without a save does
        // not calculate.
        EXPECT_TRUE(cacheLoad(h.cache, "save_3003").is_null()) << c.what;
    }

    // A count with no percentage passes and adds nothing.
    Harness h;
    ToolSession& s = open3003(h);
    // The basins at 0 % add nothing and are left out of the list, so the flow is 10 × 0.15 × 100 %
    // = 1.5 L/s from the showers alone.
    setLine(s, 0, "5", "", "0");
    setLine(s, 2, "10");
    s.calcButton();
    ASSERT_TRUE(s.computed) << h.lastToast();
    EXPECT_EQ(s.state["S_设计秒流量_ls"], "1.5");
    EXPECT_EQ(s.state["S_排水配件列表"], "淋浴器  10  0.15  100\n");
}

TEST(Tool3003, RestartRestoresTheCountsAndCalculates) {
    Harness h;
    {
        ToolSession& s = open3003(h);
        s.set("I_建筑类型id", "2");
        setLine(s, 0, "7");
        s.set("I_立管类型id", "1");
        s.calcButton();
        ASSERT_TRUE(s.computed) << h.lastToast();
    }
    // The building type, its line and the count must come back together, since setting a building
    // type by hand would reset the count to 0.
    ToolSession& s = h.open(3003);
    EXPECT_TRUE(s.computed);
    EXPECT_EQ(s.state["I_建筑类型id"], 2);
    ASSERT_EQ(s.state["showFittingData"].size(), 1u);
    EXPECT_EQ(lineField(s, 0, "FNum"), "7");
    // 7 × 1.50 × 12 % = 1.26 < 1.50: one water closet's flow; stack type 1 takes it on De110.
    EXPECT_EQ(s.result["S_设计秒流量_ls"], "1.50");
    EXPECT_EQ(s.result["S_立管管径"], "De110");
    // Changing the decimal places rewrites the shown result at once, without another press of the
    // button.
    h.option([](Options& o) { o.decimalPlaces = 3; });
    EXPECT_EQ(s.result["S_设计秒流量_ls"], "1.500");

    // The same change before a first calculation must pass silently: a recalculation here would
    // complain about counts that are still 0.
    Harness z;
    open3003(z);
    z.option([](Options& o) { o.decimalPlaces = 3; });
    EXPECT_TRUE(z.toasts.empty()) << z.lastToast();
}

TEST(Tool3003, MissingFixtureTable) {
    Harness h;
    addPercentData(h);
    h.data.erase("datebase_DrainageWaterPersent");
    ToolSession& s = h.open(3003);
    EXPECT_EQ(h.titles(), std::vector<std::string>{"出错：获取卫生器具同时排水百分数数据失败！"});
    h.toasts.clear();
    // With no fixture table the button does nothing. The error was already reported on opening,
    // and no second toast follows.
    s.calcButton();
    EXPECT_TRUE(h.toasts.empty());
    EXPECT_FALSE(s.computed);
}

}  // namespace
}  // namespace aq::test
