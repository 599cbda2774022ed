/*
 * Exercises a sprinkler-flow tool that works on a list of sprinkler groups: the entry fields are
 * filled, the add action checks them and appends a row, and calcButton then runs over the rows. A
 * row lives in flat state keys ending in its number, counted from 1, so a deletion has to renumber
 * the later rows. A hazard class writes intensity, area and least pressure into the form and locks
 * the intensity, while class 0 leaves the values to the user. A new form opens without a result,
 * because it has no rows yet.
 */
#include <gtest/gtest.h>

#include "harness.h"

namespace aq::test {
namespace {

struct Harness6001 : Harness {
    Harness6001() {
        data["calcbook_06001"] = percentEncode(projectTemplate(6001));
        // The columns are id, name, intensity, area and least pressure. The ids jump from 2 to 5,
        // so a class looked up by its position instead of its id would give wrong figures in the
        // tests below.
        data["datebase_SprinklerBasis"] = nlohmann::json::parse(
            R"([[1, "轻危险级", "4", "160", "0.05"], [2, "中危险级Ⅰ级", "6", "160", "0.05"],
                [5, "严重危险级Ⅱ级", "16", "260", "0.05"]])");
    }
};

// The fields have to be set before the action, which reads them. A refused entry is not reported
// here; callers look at the toast or the row count.
void addRow(ToolSession& s, const char* k, const char* p, const char* count) {
    s.set("S_tmp流量系数K", k);
    s.set("S_tmp工作压力_mpa", p);
    s.set("S_tmp喷头数量", count);
    s.action("add", {});
}

TEST(Tool6001, AddingChecksTheEntryFields) {
    struct Case {
        const char* k;
        const char* p;
        const char* count;
        const char* message;
    };
    const Case cases[] = {
        {"", "0.1", "1", "流量系数K不能为空"},
        {"80", "a", "1", "工作压力必须是有效数字"},
        {"80", "0", "1", "工作压力必须大于0"},
        {"80", "0.1", "0", "喷头数量必须大于0"},
        {"80", "0.1", "2.5", "喷头数量必须是整数"},
        {"80", "0.1", "3.0", "添加成功"},  // a whole number written with a point is whole
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        Harness6001 h;
        ToolSession& s = h.open(6001);
        addRow(s, c.k, c.p, c.count);
        EXPECT_EQ(h.lastToast(), c.message);
        // A refused entry must leave the list as it was, without a partly added row.
        EXPECT_EQ(s.state["I_总行数"], std::string(c.message) == "添加成功" ? 1 : 0);
    }
}

TEST(Tool6001, OpensWithTheDefaultClassAndWaitsForRows) {
    Harness6001 h;
    ToolSession& s = h.open(6001);
    // An empty list is no error on opening; the message appears only once the button is pressed.
    EXPECT_TRUE(h.toasts.empty()) << h.lastToast();
    EXPECT_EQ(s.state["I_危险等级id"], 2);
    EXPECT_EQ(s.state["S_喷水强度_lminm2"], "6");
    EXPECT_EQ(s.state["S_作用面积_m2"], "160");
    EXPECT_EQ(s.state["S_最低工作压力_mpa"], "0.05");
    EXPECT_FALSE(s.computed);
    EXPECT_TRUE(findCell(s.view()["params"], "S_喷水强度_lminm2")["disabled"].get<bool>());
    s.calcButton();
    EXPECT_EQ(h.lastToast(), "请先添加喷头");
}

TEST(Tool6001, PressureAtTheLeastPasses) {
    Harness6001 h;
    ToolSession& s = h.open(6001);
    addRow(s, "80", "0.05", "1");
    // A pressure just below the least must not stop the calculation; it only marks the row and the
    // overall minimum.
    addRow(s, "80", "0.049", "1");
    s.calcButton();
    ASSERT_TRUE(s.computed) << h.lastToast();
    EXPECT_EQ(s.state["B_压力满足1"], true);
    EXPECT_EQ(s.state["B_压力满足2"], false);
    EXPECT_EQ(s.state["S_单个喷头流量_lmin2"], "56");  // 80 × √0.49
    EXPECT_EQ(s.state["S_最不利喷头压力_mpa"], "0.049");
    const J table = s.view()["tables"][0];
    // Table rows count from 0 and state keys from 1, so rows[1] is the group whose keys end in 2;
    // cell 1 is the pressure.
    EXPECT_FALSE(table["rows"][0]["cells"][1]["error"].get<bool>());
    EXPECT_TRUE(table["rows"][1]["cells"][1]["error"].get<bool>());
    EXPECT_TRUE(findCell(s.view()["results"], "S_最不利喷头压力_mpa")["error"].get<bool>());
}

TEST(Tool6001, DeletingARowMovesItsResultsWithIt) {
    Harness6001 h;
    ToolSession& s = h.open(6001);
    addRow(s, "80", "0.05", "2");
    addRow(s, "115", "0.1", "3");
    s.calcButton();
    ASSERT_TRUE(s.computed);
    // Removes the first of two rows, so the second has to take number 1 together with its flow,
    // 115 × √(10 × 0.1) = 115.
    s.action("delete", {"1"});
    EXPECT_EQ(h.lastToast(), "删除成功");
    // The row flows move along, but the totals no longer match the list, so the form counts as not
    // calculated.
    EXPECT_FALSE(s.computed);
    EXPECT_EQ(s.state["I_总行数"], 1);
    EXPECT_EQ(s.state["S_流量系数K1"], "115");
    EXPECT_EQ(s.state["S_单个喷头流量_lmin1"], "115");
    // The keys of the old last number have to be erased, or a row that no longer exists would
    // leave its results in the state.
    EXPECT_FALSE(s.state.contains("S_单个喷头流量_lmin2"));
    EXPECT_FALSE(s.state.contains("B_压力满足2"));
    s.action("delete", {"1"});
    s.calcButton();
    EXPECT_EQ(h.lastToast(), "请先添加喷头");
}

TEST(Tool6001, ClassChoicesAndCustomValues) {
    Harness6001 h;
    ToolSession& s = h.open(6001);
    s.set("I_危险等级id", 0);
    EXPECT_EQ(s.state["S_喷水强度_lminm2"], "6");  // kept, and now typed into
    EXPECT_FALSE(findCell(s.view()["params"], "S_喷水强度_lminm2")["disabled"].get<bool>());
    s.set("S_喷水强度_lminm2", "9");
    s.set("I_危险等级id", 5);
    EXPECT_EQ(s.state["S_喷水强度_lminm2"], "16");
    EXPECT_EQ(s.state["S_作用面积_m2"], "260");

    // A saved form comes back as saved, without the class writing over it.
    s.set("I_危险等级id", 0);
    s.set("S_作用面积_m2", "300");
    // Without a row calcButton would refuse, and there would be no completed calculation for the
    // second open to restore.
    addRow(s, "80", "0.1", "10");
    s.calcButton();
    ASSERT_TRUE(s.computed);
    ToolSession& again = h.open(6001);
    EXPECT_EQ(again.state["S_作用面积_m2"], "300");
    EXPECT_EQ(again.state["S_危险等级"], "自定义");
    EXPECT_TRUE(again.computed) << "rows restored: calculated on arrival";
}

TEST(Tool6001, TheBasisFieldsAreChecked) {
    struct Case {
        const char* key;
        const char* value;
        const char* message;
    };
    const Case cases[] = {{"S_喷水强度_lminm2", "", "喷水强度不能为空"},
                          {"S_作用面积_m2", "0", "作用面积必须大于0"},
                          {"S_最低工作压力_mpa", "x", "最低工作压力必须是有效数字"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        Harness6001 h;
        ToolSession& s = h.open(6001);
        addRow(s, "80", "0.1", "16");
        s.calcButton();
        ASSERT_TRUE(s.computed);
        // The default class locks the intensity in the view, yet overlay still changes it, so the
        // check made on calculating has to stop the run.
        s.overlay({{c.key, c.value}});
        s.calcButton();
        EXPECT_EQ(h.lastToast(), c.message);
        EXPECT_EQ(s.result["S_设计流量_ls"], "");
        EXPECT_EQ(s.view()["description"]["text"], "");
    }
}

TEST(Tool6001, WithoutTheClassTableTypedValuesStillWork) {
    Harness6001 h;
    h.data.erase("datebase_SprinklerBasis");
    ToolSession& s = h.open(6001);
    EXPECT_EQ(h.titles(), std::vector<std::string>{"出错：获取喷淋设计参数失败！"});
    // With no table there is no class 2 to select, so the form falls back to 自定义 and the three
    // basis values are typed by hand.
    EXPECT_EQ(s.state["I_危险等级id"], 0);
    EXPECT_EQ(findCell(s.view()["params"], "I_危险等级id")["options"], J::parse(R"([[0, "自定义"]])"));
    s.set("S_喷水强度_lminm2", "8");
    s.set("S_作用面积_m2", "160");
    s.set("S_最低工作压力_mpa", "0.05");
    addRow(s, "80", "0.10", "16");
    s.calcButton();
    ASSERT_TRUE(s.computed) << h.lastToast();
    // Sixteen heads at 80 × √(10 × 0.10) = 80 give 1280 L/min, and 8 × 160 is 1280 as well, hence
    // a ratio of exactly 1.
    EXPECT_EQ(s.state["S_流量比"], "1");
}

TEST(Tool6001, TheBookRepeatsOneLinePerGroup) {
    Harness6001 h;
    ToolSession& s = h.open(6001);
    addRow(s, "80", "0.05", "8");
    addRow(s, "80", "0.07", "4");
    // Rows alone do not calculate: the book waits for "计 算".
    EXPECT_EQ(s.bookButton(), "");
    EXPECT_EQ(h.lastToast(), "请先完成计算！");
    s.calcButton();
    const std::string book = s.bookButton();
    ASSERT_TRUE(s.computed) << h.lastToast();
    EXPECT_EQ(book.find("<--"), std::string::npos) << book;
    EXPECT_NE(
        book.find(
            "第1组：K = 80，P = 0.05 MPa，q = 80 × √(10 × 0.05) = 56.5685 L/min，8 只，小计 452.548 L/min，压力满足：是"),
        std::string::npos)
        << book;
    EXPECT_NE(book.find("第2组：K = 80，P = 0.07 MPa"), std::string::npos);
    // The group line has to appear once for each row, neither dropped nor left over from the
    // template.
    EXPECT_EQ(occurrences(book, "组：K = "), 2u);
    // The total adds 8 × 56.5685 = 452.548 and 4 × 80 × √0.7 = 267.73.
    EXPECT_NE(book.find("作用面积内喷头总数 n = 12 只，Σq = 720.28 L/min"), std::string::npos) << book;
}

}  // namespace
}  // namespace aq::test
