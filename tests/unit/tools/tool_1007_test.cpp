/*
 * Tests tool 1007, which collects water uses row by row and sums them to daily and hourly demand
 * with an allowance on top. Choosing a building and a use type fills the entry fields from the
 * norm table; the add action checks these fields and copies them into numbered row keys in the
 * state. Calculation is a separate step that works on the rows, so adding, deleting or changing
 * the allowance leaves the session uncalculated until the button is pressed. Reopening with saved
 * rows calculates at once, and so does an option change.
 */
#include <gtest/gtest.h>

#include "calc/decimal.h"
#include "harness.h"

namespace aq::test {
namespace {

// Ids differ from positions, a building comes back after another one, and
// one use has a percentage norm.
nlohmann::json normTable() {
    // Columns are read by position. For a range such as "130~300" the whole text becomes the hint
    // and the part after "~" the value, so the quota starts at 300 and Kh, from "2.8~2.3", at 2.3.
    return nlohmann::json::parse(R"J([
      [11, "住宅", "普通住宅", "L/(人·d)", "130~300", "50~200", "24", "2.8~2.3", ""],
      [12, "住宅", "别墅", "L/(人·d)", "200~350", "70~250", "24", "2.3~1.8", ""],
      [13, "宾馆客房", "旅客", "L/(床位·d)", "250~400", "220~320", "24", "2.5~2.0", ""],
      [14, "宾馆客房", "员工", "L/(人·d)", "80~100", "70~80", "8~10", "2.5~2.0", ""],
      [15, "绿化", "浇洒", "L/(m²·d)", "2", "", "8", "1.0", ""],
      [16, "住宅", "管网漏失", "%", "10", "", "24", "1.0", ""]])J");
}

// The data is set in the constructor and read on opening, so a test can still erase or replace a
// table between the two. The book template is stored percent-encoded.
struct Harness1007 : Harness {
    Harness1007() {
        data["datebase_WaterHighDay"] = normTable();
        data["calcbook_01007"] = percentEncode(projectTemplate(1007));
    }
};

// The row takes the building and use type selected at the time of the call. Select them first: a
// later selection refills these four fields.
void addRow(ToolSession& s, const char* q, const char* m, const char* t, const char* kh) {
    s.set("S_最高日用水定额", q);
    s.set("S_数量", m);
    s.set("S_用水小时_h", t);
    s.set("S_时变化系数kh", kh);
    s.action("add", {});
}

TEST(Tool1007, OpensOnTheFirstUseTypeWithoutCalculating) {
    Harness1007 h;
    ToolSession& s = h.open(1007);
    EXPECT_TRUE(h.toasts.empty()) << h.lastToast();
    // The building id is the position of its first row, counted from 1, while the use type id
    // below is the id from the table, 11.
    EXPECT_EQ(s.state["I_建筑类型id"], 1);
    EXPECT_EQ(s.state["S_建筑类型"], "住宅");
    EXPECT_EQ(s.state["I_用水类型id"], 11);
    EXPECT_EQ(s.state["S_用水类型"], "普通住宅");
    EXPECT_EQ(s.state["S_最高日用水定额"], "300");
    EXPECT_EQ(s.state["S_最高日用水定额hint"], "130~300");
    EXPECT_EQ(s.state["S_时变化系数kh"], "2.3");
    EXPECT_EQ(s.state["S_时变化系数khhint"], "2.8~2.3");
    EXPECT_EQ(s.state["S_用水小时_h"], "24");
    EXPECT_EQ(s.state["S_定额单位"], "L/(人·d)");
    EXPECT_EQ(s.state["S_数量"], "10");
    EXPECT_EQ(s.state["I_未预见水量_百分之id"], 10);
    EXPECT_FALSE(s.computed);

    const J v = s.view();
    // Distinct names, valued by the position of their first row.
    EXPECT_EQ(findCell(v["params"], "I_建筑类型id")["options"], J::parse(R"([[1,"住宅"],[3,"宾馆客房"],[5,"绿化"]])"));
    // Row 16 stands last in the table, after other buildings, and is still listed: uses are
    // gathered by building name, not by neighbouring rows.
    EXPECT_EQ(findCell(v["params"], "I_用水类型id")["options"],
              J::parse(R"([[11,"普通住宅"],[12,"别墅"],[16,"管网漏失"]])"));
    EXPECT_EQ(findCell(v["params"], "S_最高日用水定额")["placeholder"], "130~300");
    EXPECT_EQ(findCell(v["params"], "S_定额单位")["text"], "L/(人·d)");
    EXPECT_EQ(findCell(v["paramsAfter"], "I_未预见水量_百分之id")["options"].size(), 5u);

    s.calcButton();
    EXPECT_EQ(h.lastToast(), "请先添加用水节点");
    EXPECT_FALSE(s.computed);
}

TEST(Tool1007, OneLitreRowWithTenPercent) {
    Harness1007 h;
    ToolSession& s = h.open(1007);
    addRow(s, "200", "10", "24", "2.5");
    EXPECT_EQ(h.lastToast(), "添加成功");
    EXPECT_FALSE(s.computed);  // adding does not calculate
    s.calcButton();
    ASSERT_TRUE(s.computed) << h.lastToast();
    // The state keeps the unrounded digits as text; rounding happens for the result and the book.
    EXPECT_EQ(s.state["S_不含未预见最高日用水量_m3d"], "2");
    EXPECT_EQ(s.state["S_不含未预见最大时用水量_m3h"], "0.20833333333333333333");
    EXPECT_EQ(s.state["S_不含未预见平均时用水量_m3h"], "0.083333333333333333333");
    EXPECT_EQ(s.state["S_未预见水量_百分之"], "10%");
    EXPECT_EQ(s.result["S_最高日用水量_m3d"], "2.20");
    EXPECT_EQ(s.result["S_最大时用水量_m3h"], "0.23");
    // Two decimal places would leave 0.09, so a third is shown to keep two significant digits.
    EXPECT_EQ(s.result["S_平均时用水量_m3h"], "0.092");
    EXPECT_EQ(cacheLoad(h.cache, "save_1007")["S_最高日用水量_m3d"], s.state["S_最高日用水量_m3d"]);

    const std::string book = s.bookButton();
    EXPECT_EQ(book.find("<--"), std::string::npos) << book;
    EXPECT_NE(book.find("1  住宅  普通住宅  200  L/(人·d)  24  2.5  10"), std::string::npos) << book;
    // The sums before the allowance keep their digits: the next line can be redone.
    EXPECT_NE(book.find("Qd = Qd' × (1 + 10%) = 2 × (1 + 10%) = 2.20 m³/d"), std::string::npos) << book;
    EXPECT_NE(book.find("Qh' = 200 L/(人·d) × 10 / 24 × 2.5 = 0.208333 m³/h"), std::string::npos) << book;
}

// A litre row is divided by 1000, 200 × 10 / 1000 = 2 m³/d. A row with the unit "%" takes its
// share of the quantity, 10 % × 50 = 5 m³/d. With 8 % on the sum of 7 the result is 7.56.
TEST(Tool1007, PercentageNormsAndTheAllowance) {
    struct Case {
        const char* allowance;
        const char* qd;  // with the allowance
    };
    // A litre row (2 m³/d) and a percentage row of 10 % on 50 m³/d (5 m³/d).
    for (Case c : {Case{"8", "7.56"}, Case{"10", "7.7"}, Case{"12", "7.84"}}) {
        Harness1007 h;
        ToolSession& s = h.open(1007);
        addRow(s, "200", "10", "24", "2.5");
        // Must come before addRow: it switches the unit to "%", and the row is calculated by that
        // unit.
        s.set("I_用水类型id", "16");
        EXPECT_EQ(s.state["S_定额单位"], "%");
        addRow(s, "10", "50", "24", "1");
        s.set("I_未预见水量_百分之id", c.allowance);
        EXPECT_FALSE(s.computed);  // the allowance alone does not calculate
        s.calcButton();
        ASSERT_TRUE(s.computed) << h.lastToast();
        EXPECT_EQ(s.state["S_不含未预见最高日用水量_m3d"], "7");
        EXPECT_EQ(s.state["S_未预见水量_百分之"], std::string(c.allowance) + "%");
        // Compared as numbers, so that trailing zeros in the stored text do not matter.
        EXPECT_EQ(Decimal(s.state["S_最高日用水量_m3d"].get<std::string>()), Decimal(c.qd)) << c.allowance;
        // 2/24×2.5 + 5/24×1, and the plain means 2/24 + 5/24.
        EXPECT_EQ(s.state["S_不含未预见最大时用水量_m3h"].get<std::string>().substr(0, 14), "0.416666666666");
        // 7/24 does not end, so the test compares the first 14 characters and leaves the last
        // stored digits open.
        EXPECT_EQ(s.state["S_不含未预见平均时用水量_m3h"].get<std::string>().substr(0, 14), "0.291666666666");
        const std::string book = s.bookButton();
        EXPECT_EQ(book.find("<--"), std::string::npos) << book;
        EXPECT_NE(book.find("Qd' = 200 L/(人·d) × 10+10 % × 50 = 7 m³/d"), std::string::npos) << book;
    }
}

// A new building selects its first use type, and each selection overwrites quota, hours and Kh
// along with their hints.
TEST(Tool1007, UseAndBuildingTypesRefillTheEntryFields) {
    Harness1007 h;
    ToolSession& s = h.open(1007);
    s.set("I_建筑类型id", "3");
    EXPECT_EQ(s.state["S_建筑类型"], "宾馆客房");
    EXPECT_EQ(s.state["I_用水类型id"], 13);
    EXPECT_EQ(findCell(s.view()["params"], "I_用水类型id")["options"], J::parse(R"([[13,"旅客"],[14,"员工"]])"));

    s.set("I_用水类型id", "14");
    EXPECT_EQ(s.state["S_用水类型"], "员工");
    EXPECT_EQ(s.state["S_最高日用水定额"], "100");
    EXPECT_EQ(s.state["S_用水小时_h"], "10");
    EXPECT_EQ(s.state["S_用水小时_hhint"], "8~10");
    EXPECT_EQ(s.state["S_时变化系数kh"], "2.0");
    addRow(s, "90", "4", "10", "2.0");
    // Row fields are the entry keys with the row number appended, counted from 1.
    EXPECT_EQ(s.state["S_用水类型1"], "员工");
    EXPECT_EQ(s.state["S_建筑类型1"], "宾馆客房");
    EXPECT_EQ(s.state["S_定额单位1"], "L/(人·d)");

    // Choosing the same building again starts it over, typed values included.
    s.set("S_最高日用水定额", "95");
    s.set("I_建筑类型id", "3");
    EXPECT_EQ(s.state["I_用水类型id"], 13);
    EXPECT_EQ(s.state["S_最高日用水定额"], "400");
}

// Every case starts from the valid values filled in on opening and breaks one field, so the toast
// must name that field. A refused row is not added and the row count stays 0.
TEST(Tool1007, AddValidatesInOrder) {
    Harness1007 h;
    ToolSession& s = h.open(1007);
    struct Case {
        const char* key;
        const char* value;
        const char* toast;
    };
    for (Case c :
         {Case{"S_最高日用水定额", "", "最高日定额不能为空"}, Case{"S_用水小时_h", "x", "用水小时必须是有效数字"},
          Case{"S_时变化系数kh", "0", "Kh必须大于0"}, Case{"S_数量", "-3", "数量必须大于0"}}) {
        Harness1007 one;
        ToolSession& t = one.open(1007);
        t.set(c.key, c.value);
        t.action("add", {});
        EXPECT_EQ(one.lastToast(), c.toast);
        EXPECT_EQ(t.state["I_总行数"], 0);
    }
    // The first failing field is the one reported.
    s.set("S_数量", "0");
    s.set("S_用水小时_h", "");
    s.action("add", {});
    EXPECT_EQ(h.lastToast(), "用水小时不能为空");
}

TEST(Tool1007, DeletingRenumbersAndAnEmptyListKeepsOldResults) {
    Harness1007 h;
    ToolSession& s = h.open(1007);
    addRow(s, "100", "1", "24", "2");
    addRow(s, "200", "2", "12", "2");
    addRow(s, "300", "3", "8", "2");
    s.calcButton();
    ASSERT_TRUE(s.computed);
    // Row 3 moves up to number 2 with all its fields, and the keys ending in 3 must disappear, or
    // a stale row would remain in the state. The buttons in the table are renumbered too.
    s.action("delete", {"2"});
    EXPECT_EQ(h.lastToast(), "删除成功");
    EXPECT_FALSE(s.computed);
    EXPECT_EQ(s.state["I_总行数"], 2);
    EXPECT_EQ(s.state["S_最高日用水定额2"], "300");
    EXPECT_EQ(s.state["S_用水小时_h2"], "8");
    EXPECT_FALSE(s.state.contains("S_数量3"));
    const J table = s.view()["tables"][0];
    ASSERT_EQ(table["rows"].size(), 2u);
    EXPECT_EQ(table["rows"][1]["cells"][7]["action"], "delete 2");
    // Two rows are left, so number 3 is out of range and throws instead of showing a toast.
    EXPECT_THROW(s.action("delete", {"3"}), std::invalid_argument);

    s.calcButton();
    EXPECT_EQ(s.state["S_不含未预见最高日用水量_m3d"], "1");  // 0.1 + 0.9
    // A copy, taken to show that calculating an empty list stops with a message and leaves the
    // earlier results as they were.
    const J shown = s.result;
    s.action("delete", {"1"});
    // The same number again, because the remaining row has become row 1.
    s.action("delete", {"1"});
    s.calcButton();
    EXPECT_EQ(h.lastToast(), "请先添加用水节点");
    EXPECT_EQ(s.result, shown);
}

TEST(Tool1007, RestoresTheUseTypeListAndRecalculatesOnOptionChange) {
    Harness1007 h;
    {
        ToolSession& s = h.open(1007);
        s.set("I_建筑类型id", "3");
        s.set("I_用水类型id", "14");
        addRow(s, "90", "4", "10", "2.0");
        // Differs from both the row's 90 and the table's 100, so finding 85 after reopening proves
        // that the field itself was saved.
        s.set("S_最高日用水定额", "85");  // saved with the record, not refilled on restore
        s.calcButton();
        ASSERT_TRUE(s.computed);
    }
    ToolSession& s = h.open(1007);
    EXPECT_TRUE(s.computed);  // rows were restored, so it calculated on opening
    EXPECT_EQ(s.state["I_总行数"], 1);
    EXPECT_EQ(s.state["I_用水类型id"], 14);
    EXPECT_EQ(s.state["S_最高日用水定额"], "85");
    // The list of uses is not the one of the first building: it must be built again for the
    // restored building, or id 14 would have no entry.
    EXPECT_EQ(findCell(s.view()["params"], "I_用水类型id")["options"], J::parse(R"([[13,"旅客"],[14,"员工"]])"));

    // Copied before the option change, which rewrites the result.
    const std::string before = s.result["S_最高日用水量_m3d"];  // 0.36 × 1.1 = 0.396
    EXPECT_EQ(before, "0.40");
    h.option([](Options& o) { o.decimalPlaces = 3; });
    EXPECT_EQ(s.result["S_最高日用水量_m3d"], "0.396");
}

// The lists are empty, but fields typed by hand can still be added. Without a unit from the table
// the row counts as litres: 50 × 20 / 1000 = 1 m³/d.
TEST(Tool1007, WithoutTheNormTableTheFormStillWorks) {
    Harness1007 h;
    h.data.erase("datebase_WaterHighDay");
    ToolSession& s = h.open(1007);
    EXPECT_EQ(h.titles(), std::vector<std::string>{"出错：获取用水定额及小时变化系数失败！"});
    EXPECT_TRUE(findCell(s.view()["params"], "I_建筑类型id")["options"].empty());
    addRow(s, "50", "20", "10", "1.5");
    s.calcButton();
    ASSERT_TRUE(s.computed) << h.lastToast();
    EXPECT_EQ(s.state["S_不含未预见最高日用水量_m3d"], "1");
}

TEST(Tool1007, ProjectTableFillsTheBook) {
    Harness1007 h;
    h.data["datebase_WaterHighDay"] =
        nlohmann::json::parse(readFile(std::filesystem::path(AQ_TEST_DATA_DIR) / "reference" / "WaterHighDay.json"));
    ToolSession& s = h.open(1007);
    EXPECT_TRUE(h.toasts.empty()) << h.lastToast();
    addRow(s, "200", "10", "24", "2.5");
    // 11 is the position of the first hotel row in the reference file, so inserting rows above it
    // there breaks this test. The guest use is then preselected, and 300 × 100 / 1000 = 30 joins
    // the 2 of the first row.
    s.set("I_建筑类型id", "11");
    addRow(s, "300", "100", "24", "2.0");
    s.calcButton();
    ASSERT_TRUE(s.computed) << h.lastToast();
    const std::string book = s.bookButton();
    EXPECT_EQ(book.find("<--"), std::string::npos) << book;
    EXPECT_NE(book.find("2  宾馆客房  旅客  300  L/(床位·d)"), std::string::npos) << book;
    // The trailing "+" of the last row is dropped.
    EXPECT_NE(book.find("Qd' = 200 L/(人·d) × 10+300 L/(床位·d) × 100 = 32 m³/d"), std::string::npos) << book;
}

}  // namespace
}  // namespace aq::test
