/*
 * Exercises the hourly heat and hot water demand of a building with several uses. Choosing a
 * building and a use fills the entry fields from a norm table; add checks them and stores a
 * numbered row; calcButton works out the rows with the water density at their hot temperature and
 * sums them. A row sharing the peak hour enters the total with its design value, Kh times the
 * average, and a row off the peak with its average. The tables and the book template must be in
 * the harness before opening, which reports a missing one.
 */
#include <gtest/gtest.h>

#include "harness.h"

namespace aq::test {
namespace {

// Reads a table from the reference folder of the test data. Text that is not valid JSON makes
// parse throw, so a broken table fails while the harness is built and not in a later comparison.
nlohmann::json projectTable(const char* name) {
    return nlohmann::json::parse(readFile(std::filesystem::path(AQ_TEST_DATA_DIR) / "reference" / name));
}

// The project's norm and density tables and template.
struct Harness2001 : Harness {
    // The tables go in as parsed JSON, the template as percent-encoded text. Tests that need other
    // data replace or erase these entries after construction and before open.
    Harness2001() {
        data["datebase_HotWaterHighDay"] = projectTable("HotWaterHighDay.json");
        data["datebase_ITS_90"] = projectTable("ITS_90.json");
        data["calcbook_02001"] = percentEncode(projectTemplate(2001));
    }
    // Water at 1000 kg/m³ whatever its temperature.
    void flatDensity() { data["datebase_ITS_90"] = nlohmann::json::parse(R"([["0","1000"],["100","1000"]])"); }
};

// Fills the entry fields without adding a row; the caller runs add. The order matters: setting the
// count puts the table's Kh back, so kh has to be written after it.
void entry(ToolSession& s, const char* m, const char* qr, const char* t, const char* kh, const char* tl, const char* tr,
           const char* loss = "1.15") {
    s.set("S_数量", m);
    s.set("S_最高日热水用水定额", qr);
    s.set("S_用水小时_h", t);
    s.set("S_时变化系数kh", kh);
    s.set("S_冷水温度_c", tl);
    s.set("S_热水温度_c", tr);
    s.set("S_热损失系数", loss);
}

TEST(Tool2001, OpensOnTheFirstUseTypeWithoutCalculating) {
    Harness2001 h;
    ToolSession& s = h.open(2001);
    EXPECT_TRUE(h.toasts.empty()) << h.lastToast();
    EXPECT_EQ(s.state["S_建筑类型"], "住宅");
    EXPECT_EQ(s.state["I_用水类型id"], 1);
    EXPECT_EQ(s.state["S_用水类型"], "有热水器和沐浴设备");
    // The last value of each range, the range itself as placeholder.
    EXPECT_EQ(s.state["S_最高日热水用水定额"], "80");
    EXPECT_EQ(s.state["S_最高日热水用水定额hint"], "40~80");
    // Ten users, below the table's 100: the Kh for few users.
    EXPECT_EQ(s.state["S_时变化系数kh"], "4.80");
    EXPECT_EQ(s.state["S_时变化系数khhint"], "4.80~2.75");
    EXPECT_EQ(s.state["S_用水小时_h"], "24");
    EXPECT_EQ(s.state["S_定额单位"], "L/(人·d)");
    EXPECT_FALSE(s.computed);

    // Building types: distinct names, valued by the position of their first row.
    const J v = s.view();
    const J buildings = findCell(v["params"], "I_建筑类型id")["options"];
    EXPECT_EQ(buildings[0], J({1, "住宅"}));
    EXPECT_EQ(buildings[1], J({3, "别墅"}));
    EXPECT_EQ(buildings[3], J({5, "宿舍"}));
    // Table rows 1 and 2 are the two uses of 住宅, hence the value 3 for the building that follows
    // it.
    EXPECT_EQ(findCell(v["params"], "I_用水类型id")["options"].size(), 2u);
    EXPECT_EQ(findCell(v["params"], "S_最高日热水用水定额")["placeholder"], "40~80");

    // Filled entry fields are not a row yet, so there is nothing to calculate before the first
    // add.
    s.calcButton();
    EXPECT_EQ(h.lastToast(), "请先添加用水点");
    EXPECT_FALSE(s.computed);
}

TEST(Tool2001, OneRowByHand) {
    Harness2001 h;
    // Must come before open, which is when the density table is fetched.
    h.flatDensity();
    ToolSession& s = h.open(2001);
    entry(s, "10", "60", "24", "3", "4", "60");
    s.action("add", {});
    EXPECT_EQ(h.lastToast(), "添加成功");
    EXPECT_FALSE(s.computed);  // adding does not calculate
    s.calcButton();
    ASSERT_TRUE(s.computed) << h.lastToast();
    // Qa = 10 × 60 × 4.187 × 56 × 1 × 1.15 / 24
    EXPECT_EQ(prefix(s.state["S_平均小时耗热量_kjh1"], 7), "6741.07");
    // Kh = 3 times the average gives 20223.21 kJ/h, and dividing by 3.6 gives 5617.558 W. The
    // digit at the end of these keys is the row number.
    EXPECT_EQ(prefix(s.state["S_设计小时耗热量_kjh1"], 8), "20223.21");
    EXPECT_EQ(s.state["S_设计小时耗热量_wh1"], "5617.5583333333333333");
    EXPECT_EQ(s.state["S_热水密度_kgl1"], "1");
    // The volume needs no temperatures: 10 × 60 × 3 / 24 = 75 L/h.
    EXPECT_EQ(s.result, J({{"S_设计小时耗热量_kjh", "20223.21"},
                           {"S_设计小时耗热量_wh", "5617.56"},
                           {"S_设计小时热水量_lh", "75.00"}}));
    // Here the saved form includes calculated values and not just the inputs.
    EXPECT_EQ(cacheLoad(h.cache, "save_2001")["S_设计小时耗热量_kjh"], s.state["S_设计小时耗热量_kjh"]);
}

TEST(Tool2001, HotWaterVolumeDoesNotDependOnDensity) {
    Harness2001 h;  // 983.191 kg/m³ at 60 °C
    ToolSession& s = h.open(2001);
    entry(s, "10", "60", "24", "3", "4", "60");
    s.action("add", {});
    s.calcButton();
    ASSERT_TRUE(s.computed) << h.lastToast();
    EXPECT_EQ(s.state["S_热水密度_kgm31"], "983.191");
    // Density is a factor of the heat and is divided out again for the volume. The heat drops to
    // about 20223.21 × 0.983191 = 19883 kJ/h, while the volume stays at 75.
    EXPECT_EQ(s.result["S_设计小时热水量_lh"], "75.00");
    EXPECT_NE(s.result["S_设计小时耗热量_kjh"], "20223.21");
}

TEST(Tool2001, RowsOffThePeakHourAddTheirAverageHeat) {
    Harness2001 h;
    h.flatDensity();
    ToolSession& s = h.open(2001);
    entry(s, "10", "60", "24", "3", "4", "60");
    s.action("add", {});
    entry(s, "20", "60", "24", "3", "4", "60");
    // The value 2 is the answer no: this row does not share the peak hour.
    s.set("I_时段一致", "2");
    s.action("add", {});
    EXPECT_EQ(s.state["S_最大用水时段一致1"], "是");
    EXPECT_EQ(s.state["S_最大用水时段一致2"], "否");
    s.calcButton();
    ASSERT_TRUE(s.computed) << h.lastToast();
    // 20223.21 (design, row 1) + 13482.14 (average, row 2); the volumes follow
    // the same choice: 75 (design) + 50 (average, 20 × 60 / 24).
    EXPECT_EQ(s.result["S_设计小时耗热量_kjh"], "33705.35");
    EXPECT_EQ(s.result["S_设计小时热水量_lh"], "125.00");
    // The row keeps both volumes, 20 × 60 × 3 / 24 = 150 and 20 × 60 / 24 = 50. Which one counts
    // is decided when the total is summed.
    EXPECT_EQ(s.state["S_设计小时热水量_lh2"], "150");
    EXPECT_EQ(s.state["S_平均小时热水量_lh2"], "50");
    EXPECT_EQ(s.view()["results"][1]["cells"][2]["text"], "W");

    const std::string book = s.bookButton();
    EXPECT_EQ(book.find("<--"), std::string::npos) << book;
    EXPECT_NE(book.find("（2）住宅：有热水器和沐浴设备"), std::string::npos) << book;
    EXPECT_NE(book.find("最大用水时与住宅一致：否"), std::string::npos) << book;
    EXPECT_NE(book.find("设计小时耗热量 Qh = 33705.35 kJ/h"), std::string::npos) << book;
    // The text runs across the line break to tie the average volume to the row that answered no.
    EXPECT_NE(book.find("= 50.00 L/h\n最大用水时与住宅一致：否"), std::string::npos) << book;
    EXPECT_NE(book.find("设计小时热水量 qrh = 125.00 L/h"), std::string::npos) << book;
}

TEST(Tool2001, EachRowTakesTheDensityAtItsOwnTemperature) {
    Harness2001 h;
    ToolSession& s = h.open(2001);
    // All three temperatures go into one calculation as separate rows, so a density carried over
    // from a neighbouring row would show.
    const std::pair<const char*, const char*> cases[] = {
        {"60", "983.191"},
        {"60.5", "982.932"},  // between 60 and 61
        {"100", "958.345"},   // the table's last row
    };
    for (const auto& [t, rho] : cases) {
        entry(s, "10", "60", "24", "3", "4", t);
        s.action("add", {});
    }
    s.calcButton();
    ASSERT_TRUE(s.computed) << h.lastToast();
    // In these keys kgm3 is the unit and the last digit the row. Rows count from 1, the array from
    // 0.
    for (int n = 1; n <= 3; ++n) EXPECT_EQ(s.state["S_热水密度_kgm3" + std::to_string(n)], cases[n - 1].second) << n;
    EXPECT_EQ(s.state["S_热水密度_kgl2"], "0.982932");
}

TEST(Tool2001, AddValidatesInOrder) {
    struct Case {
        const char* key;
        const char* value;
        const char* message;
    };
    const Case cases[] = {
        {"S_最高日热水用水定额", "", "热水定额不能为空"},
        {"S_用水小时_h", "x", "使用时数必须是有效数字"},
        {"S_时变化系数kh", "0", "Kh必须大于0"},
        {"S_冷水温度_c", "0", "冷水温度必须大于0"},
        {"S_热水温度_c", "-5", "热水温度必须大于0"},
        {"S_热损失系数", "", "热损失系数不能为空"},
        {"S_数量", "0", "用水数量必须大于0"},
        // Not a rule of the method, but no heat flows without a rise.
        {"S_热水温度_c", "4", "热水温度必须大于冷水温度"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        Harness2001 h;
        ToolSession& s = h.open(2001);
        // One field is changed against the defaults, which would otherwise be accepted, so the
        // message belongs to that field.
        s.set(c.key, c.value);
        s.action("add", {});
        EXPECT_EQ(h.lastToast(), c.message);
        EXPECT_EQ(s.state["I_总行数"], 0);
    }
}

TEST(Tool2001, TemperaturesOutsideTheDensityTableAreRefused) {
    Harness2001 h;
    ToolSession& s = h.open(2001);
    struct Case {
        const char *tl, *tr, *message;
    };
    // 1e3 is read as the number 1000, so it fails the range check and not the number check. With
    // 120 and 130 both temperatures lie outside the table, and the message names the hot one.
    const Case cases[] = {
        {"4", "101", "热水温度超出纯水密度表的范围（0~100℃）"},
        {"4", "1e3", "热水温度超出纯水密度表的范围（0~100℃）"},
        {"120", "130", "热水温度超出纯水密度表的范围（0~100℃）"},
        {"60", "55", "热水温度必须大于冷水温度"},
    };
    // One session serves all the cases, because a refused add leaves the row count at 0.
    for (const auto& c : cases) {
        entry(s, "10", "60", "24", "3", c.tl, c.tr);
        s.action("add", {});
        EXPECT_EQ(h.lastToast(), c.message) << c.tr;
        EXPECT_EQ(s.state["I_总行数"], 0);
    }
    // Rows that arrive without the add (a restored or hand-made form) are
    // refused by the calculation, naming the row.
    entry(s, "10", "60", "24", "3", "4", "60");
    s.action("add", {});
    // Writes row 2 straight into the state and raises the row count, so the checks of add do not
    // see its 150 °C.
    s.overlay({{"S_热水温度_c2", "150"},
               {"S_冷水温度_c2", "4"},
               {"I_总行数", 2},
               {"S_数量2", "1"},
               {"S_最高日热水用水定额2", "60"},
               {"S_用水小时_h2", "24"},
               {"S_时变化系数kh2", "3"},
               {"S_热损失系数2", "1.1"},
               {"I_时段一致2", 1}});
    s.calcButton();
    EXPECT_EQ(h.lastToast(), "第2行出错：热水温度超出纯水密度表的范围（0~100℃）");
    EXPECT_FALSE(s.computed);
    // Row 1 is valid by itself, but its share is not shown as a total.
    EXPECT_EQ(s.result["S_设计小时耗热量_kjh"], "");
}

TEST(Tool2001, BlanksAroundATypedNumberDoNotStopTheAdd) {
    Harness2001 h;
    ToolSession& s = h.open(2001);
    s.overlay({{"S_热水温度_c", " 12 "}, {"S_数量", "\t36 "}});
    s.action("add", {});
    EXPECT_EQ(h.lastToast(), "添加成功");
    // The row receives the trimmed text, so later steps find a plain number there.
    EXPECT_EQ(s.state["S_热水温度_c1"], "12");
    EXPECT_EQ(s.state["S_数量1"], "36");
    s.calcButton();
    EXPECT_TRUE(s.computed) << h.lastToast();
}

// Kh by the note to the hot-water Kh table: the upper value at or below the
// lower user count, the lower value at or above the upper count, interpolated
// between on norm × users (住宅 60~100 L, 100~6000 persons, Kh 4.80~2.75).
TEST(Tool2001, KhFollowsTheNumberOfUsers) {
    Harness2001 h;
    ToolSession& s = h.open(2001);
    // Selects the use with the range of 60~100 L; the first use has a different norm.
    s.set("I_用水类型id", "2");
    struct Case {
        const char *qr, *m, *kh;
    };
    // 60 × 101 = 6060 gives 4.80 - 2.05 × 60 / 594000 = 4.7998, which rounds to 4.80. In the last
    // case the 5000 users are below the upper count, but 200 × 5000 = 1000000 is beyond 100 × 6000
    // = 600000, so Kh is held at 2.75.
    const Case cases[] = {
        {"100", "36", "4.80"},  // a 36-household block: few users
        {"100", "100", "4.80"},
        {"100", "6000", "2.75"},
        {"100", "8000", "2.75"},
        // x = 300000 between 60 × 100 and 100 × 6000: 4.80 − 2.05 × 294000 / 594000
        {"100", "3000", "3.79"},
        {"60", "101", "4.80"},    // 6060: just above the lower end
        {"200", "5000", "2.75"},  // a norm above the table's cannot take Kh below its range
    };
    for (const auto& c : cases) {
        // The norm is set before the count, so the Kh read below has been worked out with both new
        // values.
        s.set("S_最高日热水用水定额", c.qr);
        s.set("S_数量", c.m);
        EXPECT_EQ(s.state["S_时变化系数kh"], c.kh) << c.qr << " × " << c.m;
    }
    // A typed Kh stays for the row; a new count takes the table's again.
    s.set("S_时变化系数kh", "3.1");
    s.action("add", {});
    EXPECT_EQ(s.state["S_时变化系数kh1"], "3.1");
    s.set("S_数量", "36");
    EXPECT_EQ(s.state["S_时变化系数kh"], "4.80");

    // Uses whose Kh comes from the supply table have no user range: the
    // table's value stays whatever the count.
    s.set("I_建筑类型id", "11");
    s.set("I_用水类型id", "12");  // 宾馆客房 员工
    s.set("S_数量", "5000");
    EXPECT_EQ(s.state["S_时变化系数kh"], "2.0");
}

TEST(Tool2001, ChoicesFillTheEntryFields) {
    Harness2001 h;
    ToolSession& s = h.open(2001);
    // A typed norm does not survive the choice of another use: 55 gives way to the table's 100.
    s.set("S_最高日热水用水定额", "55");
    s.set("I_用水类型id", "2");
    EXPECT_EQ(s.state["S_用水类型"], "有集中热水供应(或家用热水机组)和沐浴设备");
    EXPECT_EQ(s.state["S_最高日热水用水定额"], "100");

    // 宾馆客房 (first row 11): 旅客 first; its 员工 works 8~10 h.
    s.set("I_建筑类型id", "11");
    EXPECT_EQ(s.state["S_建筑类型"], "宾馆客房");
    // Choosing a building also selects its first use, so both ids are the same table row.
    EXPECT_EQ(s.state["I_用水类型id"], 11);
    EXPECT_EQ(s.state["S_定额单位"], "L/(床位·d)");
    EXPECT_EQ(s.state["S_时变化系数kh"], "3.33");  // 10 beds, below 150
    s.set("I_用水类型id", "12");
    EXPECT_EQ(s.state["S_用水小时_h"], "10");
    EXPECT_EQ(s.state["S_用水小时_hhint"], "8~10");
    s.action("add", {});
    // The row takes the name and the unit of the use as text. The unit follows the use and not the
    // building: beds for guests, persons for staff.
    EXPECT_EQ(s.state["S_用水类型1"], "员工");
    EXPECT_EQ(s.state["S_定额单位1"], "L/(人·d)");
    EXPECT_EQ(s.view()["tables"][0]["rows"][0]["cells"][1]["text"], "员工");
}

TEST(Tool2001, DeletingTheMiddleRowRenumbers) {
    Harness2001 h;
    ToolSession& s = h.open(2001);
    for (const char* m : {"1", "2", "3"}) {
        s.set("S_数量", m);
        s.action("add", {});
    }
    s.calcButton();
    ASSERT_TRUE(s.computed);
    // A copy, because the delete moves this value to row 2.
    const J third = s.state["S_设计小时耗热量_kjh3"];
    s.action("delete", {"2"});
    EXPECT_EQ(h.lastToast(), "删除成功");
    EXPECT_EQ(s.state["I_总行数"], 2);
    EXPECT_EQ(s.state["S_数量2"], "3");
    EXPECT_EQ(s.state["S_设计小时耗热量_kjh2"], third);
    // Inputs, choices and results of the old row 3 must all go, or a row added later could pick up
    // what was left.
    for (const char* gone : {"S_数量3", "S_最大用水时段一致3", "I_时段一致3", "S_设计小时耗热量_kjh3"})
        EXPECT_FALSE(s.state.contains(gone)) << gone;
    EXPECT_EQ(s.view()["stale"], true);
    EXPECT_FALSE(s.bookButton().empty());  // calculated anew before the book
    EXPECT_TRUE(s.computed);
    const J table = s.view()["tables"][0];
    ASSERT_EQ(table["rows"].size(), 2u);
    // The button of the moved row has to carry its new number. A number past the last row is
    // refused with an exception, as the next check shows.
    EXPECT_EQ(table["rows"][1]["cells"][11]["action"], "delete 2");
    EXPECT_THROW(s.action("delete", {"3"}), std::invalid_argument);
}

TEST(Tool2001, MissingTables) {
    {
        Harness2001 h;
        h.data.erase("datebase_ITS_90");
        ToolSession& s = h.open(2001);
        EXPECT_EQ(h.titles(), std::vector<std::string>{"出错：获取纯水密度失败！"});
        // Without the density table a row can still be added. The failure comes with the
        // calculation, which names the row.
        s.action("add", {});
        s.calcButton();
        EXPECT_EQ(h.lastToast(), "第1行出错：纯水数据为空或格式不正确");
        EXPECT_FALSE(s.computed);
        // A failed calculation saves nothing, so the broken form does not come back on the next
        // opening.
        EXPECT_TRUE(cacheLoad(h.cache, "save_2001").is_null());
    }
    {
        Harness2001 h;
        h.data.erase("datebase_HotWaterHighDay");
        h.data.erase("calcbook_02001");
        ToolSession& s = h.open(2001);
        // The missing norms are reported before the missing template. The parentheses keep the
        // macro from splitting its arguments at the comma between the two strings.
        EXPECT_EQ(h.titles(), (std::vector<std::string>{"出错：获取热水用水定额失败！", "出错：获取计算书数据失败！"}));
        EXPECT_TRUE(findCell(s.view()["params"], "I_建筑类型id")["options"].empty());
        // Nothing to fill the norm with: adding stops at the first empty field.
        s.action("add", {});
        EXPECT_EQ(h.lastToast(), "热水定额不能为空");
    }
}

TEST(Tool2001, RestoresRowsAndTheUseTypeList) {
    Harness2001 h;
    {
        ToolSession& s = h.open(2001);
        s.set("I_建筑类型id", "13");  // 医院住院部
        s.set("I_用水类型id", "16");  // 医务人员
        s.action("add", {});
        s.calcButton();
        ASSERT_TRUE(s.computed) << h.lastToast();
    }
    // Opening again brings back the row and the chosen use, and the tool is calculated without
    // calcButton.
    ToolSession& s = h.open(2001);
    EXPECT_TRUE(s.computed);
    EXPECT_EQ(s.state["I_总行数"], 1);
    EXPECT_EQ(s.state["I_用水类型id"], 16);
    const J uses = findCell(s.view()["params"], "I_用水类型id");
    EXPECT_EQ(uses["value"], 16);
    // The list of uses belongs to the restored building, not to the default one: its four table
    // rows are 13 to 16.
    ASSERT_EQ(uses["options"].size(), 4u);
    EXPECT_EQ(uses["options"][3], J({16, "医务人员"}));

    const std::string two = s.result["S_设计小时热水量_lh"];
    h.option([](Options& o) { o.decimalPlaces = 4; });
    // The default is two decimals, so four make the text two characters longer. Comparing lengths
    // avoids fixing the value itself.
    EXPECT_EQ(s.result["S_设计小时热水量_lh"].get<std::string>().size(), two.size() + 2);
}

}  // namespace
}  // namespace aq::test
