/*
 * Tests tool 1005, which finds the design flow of a pipe serving public buildings. Rows of
 * coefficient, equivalents, largest fixture flow and flush valve are combined into q1 = 0.2 × α ×
 * √Ng, raised by 1.2 L/s if a row has the valve, capped by the sum of the rated flows and then
 * lifted to the largest fixture flow; a pipe is chosen for the outcome. Adding and deleting rows
 * never calculates, so each test presses calcButton before it reads a flow. Choosing a building
 * use writes its coefficient into the entry row, and the equivalents panel fills only that row.
 */
#include <gtest/gtest.h>

#include "harness.h"

namespace aq::test {
namespace {

// The fixture table with the delayed self-closing flush valve (id 12) and the
// project's template.
ToolSession& open1005(Harness& h) {
    // This appends, so a harness should go through here once. A test that reopens the session
    // calls h.open directly, as the data is still in place.
    h.data["datebase_UseWaterFlowDL"].push_back(
        nlohmann::json::parse(R"J([12, "大便器：延时自闭式冲洗阀", "6.00", "6.00"])J"));
    h.data["calcbook_01005"] = percentEncode(projectTemplate(1005));
    return h.open(1005);
}

// The building use is not set here, so a caller that wants another one chooses it beforehand; the
// coefficient that choice writes is then replaced by alpha. An ASSERT leaves only this function
// when it fails, and the calling test runs on.
void addRow(ToolSession& s, const char* alpha, const char* ng, const char* qmax, bool valve) {
    s.set("S_tmp建筑系数", alpha);
    s.set("S_tmp管段当量", ng);
    s.set("S_tmp最大卫生器具给水额定流量_ls", qmax);
    s.set("B_tmp有大便器延时自闭阀", valve);
    ASSERT_TRUE(s.action("add", {}));
}

TEST(Tool1005, OpensWithDefaultsAndWaitsForRows) {
    Harness h;
    ToolSession& s = open1005(h);
    EXPECT_TRUE(h.toasts.empty()) << h.lastToast();
    EXPECT_EQ(s.state["S_tmp建筑类型"], "幼儿园、托儿所、养老院");
    EXPECT_EQ(s.state["S_tmp建筑系数"], "1.2");
    EXPECT_EQ(s.state["S_tmp管段当量"], "5.5");
    EXPECT_EQ(s.state["B_tmp有大便器延时自闭阀"], true);
    EXPECT_EQ(s.state["I_管材id"], 1);
    EXPECT_FALSE(s.computed);
    // A planted text, to show that calculating with no rows stops before it touches the earlier
    // result.
    s.result["S_设计秒流量_ls"] = "earlier";
    s.calcButton();
    EXPECT_EQ(h.lastToast(), "请先添加用水点");
    EXPECT_EQ(s.result["S_设计秒流量_ls"], "earlier");  // left as it was
}

// In the last two cases 0.2 × 2.5 × √100 = 5, or 6.2 with the valve. Both lie between the largest
// fixture flow of 1.2 and the sum 0.2 × 100 = 20, so neither bound changes them.
TEST(Tool1005, DesignFlowAndItsBounds) {
    struct Case {
        const char *alpha, *ng, *qmax;
        bool valve;
        const char *q2, *flow, *shown, *pipe;
    };
    // Ng 5.5: Qsum 1.1 below qmax 1.2; with the valve q2 is above both. The cap
    // comes first (1.1), then the floor: never below the largest fixture, 1.2.
    const Case cases[] = {
        {"1.2", "5.5", "1.2", true, "1.7628498911788116", "1.2", "1.20", "DN32"},
        {"1.2", "5.5", "1.2", false, "0.56284989117881154655", "1.2", "1.20", "DN32"},
        {"2.5", "100", "1.2", false, "5", "5", "5.00", "DN65"},
        {"2.5", "100", "1.2", true, "6.2", "6.2", "6.20", "DN80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.alpha) + " " + c.ng + (c.valve ? " valve" : ""));
        Harness h;
        ToolSession& s = open1005(h);
        addRow(s, c.alpha, c.ng, c.qmax, c.valve);
        s.calcButton();
        ASSERT_TRUE(s.computed) << h.lastToast();
        // The full text is compared. With the valve the expected value has 16 decimals and ends in
        // 8116, while 1.2 added digit by digit to the 20 decimals of q1 would end in 81154655, so
        // a change of number type in that addition shows up here.
        EXPECT_EQ(s.state["S_设计秒流量初算2_ls"], c.q2);
        EXPECT_EQ(s.state["S_设计秒流量_ls"], c.flow);
        EXPECT_EQ(s.result["S_设计秒流量_ls"], c.shown);
        EXPECT_EQ(s.result["S_最优管径"], c.pipe);
        EXPECT_EQ(s.state["B_有大便器自闭阀"], c.valve);
        EXPECT_EQ(s.state["B_按内径计算"], true);
    }
    Harness h;
    ToolSession& s = open1005(h);
    addRow(s, "1.2", "5.5", "1.2", true);
    s.calcButton();
    EXPECT_EQ(s.state["S_设计秒流量初算1_ls"], "0.56284989117881154655");
    // 0.2 × 5.5 = 1.1 L/s, the cap. The final 1.2 L/s is 0.0012 m³/s and 1.2 × 60 = 72 L/min.
    EXPECT_EQ(s.state["S_给水额定流量累计_ls"], "1.1");
    EXPECT_EQ(s.state["S_设计秒流量_m3s"], "0.0012");
    EXPECT_EQ(s.state["S_设计秒流量_lm"], "72");
    // 1.2 L/s runs at 1.19 m/s in DN32 (35.8 mm), within 1.2.
    EXPECT_EQ(s.result["S_平均流速_ms"], "1.19");
    EXPECT_EQ(s.state["S_管材"], "镀锌钢管");
    EXPECT_EQ(cacheLoad(h.cache, "save_1005")["S_设计秒流量_ls"], "1.2");
    EXPECT_NE(s.bookButton().find("qg = max(qmax, min(q2, Qsum)) = 1.20 L/s = 72.00 L/min"), std::string::npos);
}

// The coefficient is weighted by equivalents: (1.2 × 10 + 3.0 × 30 + 2.0 × 4) / 44 = 110 / 44 =
// 2.5. Then q1 = 0.2 × 2.5 × √44 ≈ 3.32, and 4.52 with the valve.
TEST(Tool1005, RowsCombine) {
    Harness h;
    ToolSession& s = open1005(h);
    addRow(s, "1.2", "10", "9.5", false);
    addRow(s, "3.0", "30", "10", true);
    addRow(s, "2.0", "4", "0.2", false);
    s.calcButton();
    ASSERT_TRUE(s.computed) << h.lastToast();
    EXPECT_EQ(s.state["S_全部给水当量累计"], "44");
    EXPECT_EQ(s.state["S_建筑系数和当量乘积累计"], "110");  // 12 + 90 + 8
    EXPECT_EQ(s.state["S_加权平均建筑系数"], "2.5");
    // Compared as numbers: "9.5" sorts after "10" as text.
    EXPECT_EQ(s.state["S_最大卫生器具给水额定流量_ls"], "10");
    // One valve among the rows: 1.20 is added once.
    EXPECT_EQ(s.state["B_有大便器自闭阀"], true);
    const double q1 = std::stod(s.state["S_设计秒流量初算1_ls"].get<std::string>());
    // Both texts are read back as doubles, so the difference of 1.2 is checked within a tolerance
    // and not exactly.
    EXPECT_NEAR(std::stod(s.state["S_设计秒流量初算2_ls"].get<std::string>()), q1 + 1.2, 1e-12);
    EXPECT_EQ(s.state["S_设计秒流量_ls"], "10");  // q2 ≈ 4.52 is below qmax

    Harness two;
    ToolSession& t = open1005(two);
    addRow(t, "1.2", "10", "1", false);
    addRow(t, "3.0", "30", "1", false);
    t.calcButton();
    // The plain mean of 1.2 and 3.0 would be 2.1, so this pair tells the two ways of averaging
    // apart.
    EXPECT_EQ(t.state["S_加权平均建筑系数"], "2.55");  // (12 + 90) / 40
}

TEST(Tool1005, BookFollowsTheValve) {
    for (bool valve : {true, false}) {
        SCOPED_TRACE(valve);
        Harness h;
        ToolSession& s = open1005(h);
        addRow(s, "1.2", "5.5", "1.2", valve);
        s.set("I_tmp建筑类型id", "3");
        // This row never has a valve, so the loop variable in the first row alone decides which
        // passage the book prints.
        addRow(s, "1.5", "8", "0.2", false);
        s.calcButton();
        ASSERT_TRUE(s.computed) << h.lastToast();
        const std::string book = s.bookButton();
        EXPECT_EQ(book.find("<--"), std::string::npos) << book;
        EXPECT_EQ(book.find("开始"), std::string::npos);
        EXPECT_NE(book.find("2  办公楼、商场  1.5  8  0.2  否"), std::string::npos) << book;
        EXPECT_NE(book.find("Ng = ΣNgi = 5.5+8 = 13.5"), std::string::npos) << book;
        // Comparing "found" with the flag checks both directions: the valve passage must be there
        // with a valve and absent without one. The next check is its mirror image, so exactly one
        // of the two passages appears.
        EXPECT_EQ(book.find("附加1.20 L/s") != std::string::npos, valve) << book;
        EXPECT_EQ(book.find("未设大便器延时自闭冲洗阀") != std::string::npos, !valve) << book;
        EXPECT_NE(book.find(s.result["S_最优管径"].get<std::string>() + "，v = "), std::string::npos) << book;
    }
}

TEST(Tool1005, AddValidatesInOrder) {
    Harness h;
    ToolSession& s = open1005(h);
    // The coefficient and the largest fixture flow are both wrong from the start. The toasts must
    // come in the order coefficient, equivalents, fixture flow, and no row may be added until all
    // three are valid.
    s.set("S_tmp建筑系数", "");
    s.set("S_tmp最大卫生器具给水额定流量_ls", "0");
    s.action("add", {});
    EXPECT_EQ(h.lastToast(), "建筑系数不能为空");
    s.set("S_tmp建筑系数", "1 .5");  // blanks go as typed
    EXPECT_EQ(s.state["S_tmp建筑系数"], "1.5");
    s.set("S_tmp管段当量", "a");
    s.action("add", {});
    EXPECT_EQ(h.lastToast(), "管段当量必须是有效数字");
    s.set("S_tmp管段当量", "3");
    s.action("add", {});
    EXPECT_EQ(h.lastToast(), "最大器具流量必须大于0");
    EXPECT_EQ(s.state["I_总行数"], 0);
    s.set("S_tmp最大卫生器具给水额定流量_ls", "0.2");
    s.action("add", {});
    EXPECT_EQ(h.lastToast(), "添加成功");
    EXPECT_EQ(s.state["S_建筑类型1"], "幼儿园、托儿所、养老院");
    EXPECT_EQ(s.state["S_建筑系数1"], "1.5");
    EXPECT_FALSE(s.computed);  // adding does not calculate
}

TEST(Tool1005, DeletingTheMiddleRowRenumbers) {
    Harness h;
    ToolSession& s = open1005(h);
    addRow(s, "1.2", "5", "1", true);
    // Chosen before addRow, because the row takes its name from the current use. The three
    // different names then show which row moved up after the deletion.
    s.set("I_tmp建筑类型id", "3");
    addRow(s, "1.5", "6", "1", false);
    s.set("I_tmp建筑类型id", "7");
    addRow(s, "2.0", "7", "0.3", false);
    s.calcButton();
    ASSERT_TRUE(s.computed);
    s.action("delete", {"2"});
    EXPECT_EQ(h.lastToast(), "删除成功");
    EXPECT_EQ(s.state["I_总行数"], 2);
    EXPECT_EQ(s.state["S_建筑类型2"], "医院、疗养院、休养所");
    EXPECT_EQ(s.state["S_管段当量2"], "7");
    // The flag of the old third row is false and that of the first is true, so flags have to move
    // with their row as the numbers do.
    EXPECT_EQ(s.state["B_有大便器延时自闭阀2"], false);
    EXPECT_FALSE(s.state.contains("S_管段当量3"));
    EXPECT_FALSE(s.state.contains("B_有大便器延时自闭阀3"));
    EXPECT_FALSE(s.computed);
    const J table = s.view()["tables"][0];
    ASSERT_EQ(table["rows"].size(), 2u);
    EXPECT_EQ(table["rows"][0]["cells"][4]["text"], "是");
    EXPECT_EQ(table["rows"][1]["cells"][4]["text"], "否");
    EXPECT_EQ(table["rows"][1]["cells"][5]["action"], "delete 2");
    EXPECT_THROW(s.action("delete", {"3"}), std::invalid_argument);
}

TEST(Tool1005, BuildingUseWritesItsCoefficient) {
    Harness h;
    ToolSession& s = open1005(h);
    const std::pair<const char*, const char*> uses[] = {{"2", "1.4"}, {"7", "2.0"}, {"10", "3.0"}, {"11", "3.0"}};
    for (const auto& [use, alpha] : uses) {
        // The 9 matches none of the coefficients, so each choice has to write its own. Uses 10 and
        // 11 share 3.0, and without this reset the second would pass unnoticed.
        s.set("S_tmp建筑系数", "9");
        s.set("I_tmp建筑类型id", use);
        EXPECT_EQ(s.state["S_tmp建筑系数"], alpha) << use;
    }
    EXPECT_EQ(s.state["S_tmp建筑类型"], "部队营房");
    s.set("I_tmp建筑类型id", "12");
    EXPECT_EQ(s.state["S_tmp建筑类型"], "");
}

TEST(Tool1005, EquivalentsPanelFillsTheSegment) {
    Harness h;
    ToolSession& s = open1005(h);
    s.action("panel", {});
    J panel = s.view()["panel"];
    ASSERT_EQ(panel["rows"].size(), 4u);
    EXPECT_EQ(panel["title"], "管段当量统计");
    EXPECT_EQ(panel["rows"][3]["cells"][1]["value"], "0.50");  // the flush valve, not 6.00
    s.action("panel-single", {"true"});
    // Switching to single changes the first row to 0.7 but must leave the valve at 0.50.
    EXPECT_EQ(s.view()["panel"]["rows"][3]["cells"][1]["value"], "0.50");
    EXPECT_EQ(s.view()["panel"]["rows"][0]["cells"][1]["value"], "0.7");

    s.action("panel-confirm", {});  // every count 0
    EXPECT_EQ(s.state["S_tmp管段当量"], "5.5");
    EXPECT_FALSE(s.view().contains("panel"));

    s.action("panel", {});
    // Every count is still 0, which just closed the panel without a word. A negative equivalent is
    // nevertheless refused, so the values are checked before the all-zero case is considered.
    s.action("panel-set", {"3", "FDLShow=-1"});
    s.action("panel-confirm", {});
    EXPECT_EQ(h.lastToast(), "\"大便器：延时自闭式冲洗阀\"当量必须不小于0");
    EXPECT_TRUE(s.view().contains("panel"));
    s.action("panel-set", {"3", "FDLShow=0.50"});
    s.action("panel-set", {"1", "FNum=2"});
    s.action("panel-set", {"3", "FNum=4"});
    // The rows are valid by now, so the bad number of equal segments is what stops the
    // confirmation. The field keeps 5.5 and the panel stays open for the correction.
    s.action("panel-segments", {"abc"});
    s.action("panel-confirm", {});
    EXPECT_EQ(h.lastToast(), "相同管段数必须是有效数字");
    EXPECT_EQ(s.state["S_tmp管段当量"], "5.5");
    s.action("panel-segments", {"3"});
    s.action("panel-confirm", {});
    // (2 × 0.5 + 4 × 0.5) × 3 = 9
    EXPECT_EQ(s.state["S_tmp管段当量"], "9.00");
    EXPECT_EQ(s.state["I_总行数"], 0);  // the entry field only
    EXPECT_FALSE(s.view().contains("panel"));
}

TEST(Tool1005, Failures) {
    {
        Harness h;
        ToolSession& s = open1005(h);
        addRow(s, "3.0", "10000", "1", true);  // 61.2 L/s: beyond DN100
        s.calcButton();
        EXPECT_EQ(h.lastToast(), "请选择有更大管径的管材");
        // The flow had been worked out, but without a pipe for it the result is blank, the session
        // counts as not calculated and nothing goes into the cache.
        EXPECT_EQ(s.result["S_设计秒流量_ls"], "");
        EXPECT_FALSE(s.computed);
        EXPECT_TRUE(cacheLoad(h.cache, "save_1005").is_null());
    }
    {
        Harness h;
        ToolSession& s = open1005(h);
        addRow(s, "1.2", "5.5", "1.2", true);
        s.set("I_管材id", "77");  // a drainage pipe is not offered here
        s.calcButton();
        EXPECT_EQ(h.lastToast(), "出错：所选管材已不在管道数据中");
    }
    {
        Harness h;
        h.data.erase("datebase_pipe");
        h.data["calcbook_01005"] = "";
        ToolSession& s = h.open(1005);
        // Both problems are reported on opening, the pipe data first and then the book, and the
        // session still opens with an empty list of materials.
        EXPECT_EQ(h.titles(), (std::vector<std::string>{"出错：获取管道数据失败！", "出错：获取计算书数据失败！"}));
        EXPECT_TRUE(s.view()["paramsAfter"][1]["cells"][1]["options"].empty());
    }
}

TEST(Tool1005, RestoresAndRecalculatesOnOptionChange) {
    Harness h;
    {
        ToolSession& s = open1005(h);
        addRow(s, "2.5", "100", "1.2", false);
        // Set before calculating, since the calculation is what saves the inputs.
        s.set("I_系统类型id", "102");
        s.calcButton();
        ASSERT_TRUE(s.computed);
    }
    // Opened directly on the same harness, as open1005 would append the flush valve to the table
    // again. The session calculates while it restores, so the flow is there without a button
    // press: 0.2 × 2.5 × √100 = 5.
    ToolSession& s = h.open(1005);
    EXPECT_TRUE(s.computed);
    EXPECT_EQ(s.state["I_总行数"], 1);
    EXPECT_EQ(s.state["I_系统类型id"], 102);
    EXPECT_EQ(s.result["S_设计秒流量_ls"], "5.00");
    h.option([](Options& o) { o.decimalPlaces = 3; });
    EXPECT_EQ(s.result["S_设计秒流量_ls"], "5.000");
}

}  // namespace
}  // namespace aq::test
