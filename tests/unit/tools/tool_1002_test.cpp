/*
 * Runs tool 1002, which sizes a pipe by trying each diameter of a material at a given flow,
 * through a Harness session. The pipe row and the book template go into h.data before the session
 * opens. Inputs are then set as strings, calcButton runs the calculation, and the tests read
 * unrounded values from state, formatted ones from result and the table from view(). Row members
 * carry a number at the end of their key, so the tests also watch that keys and row count stay in
 * step when the table shrinks or empties.
 */
#include <gtest/gtest.h>

#include "harness.h"

namespace aq::test {
namespace {

// A material whose listed and inner diameters agree, and the tool's template.
void prepare(Harness& h) {
    // The row is appended, so the tests can still choose materials 1 and 2 from the harness's own
    // data. Choosing id 3 writes this row's 140 into S_海澄威廉系数. Each call adds the row again, so it
    // belongs before the first open on a harness.
    h.data["datebase_pipe"].push_back(nlohmann::json::parse(
        R"J([3, "衬塑钢管", "", "DN", "", "50|65|80|100|125|150", "50|65|80|100|125|150", "", "", 140, "", "", 0.011])J"));
    h.data["calcbook_01002"] = percentEncode(projectTemplate(1002));
}

ToolSession& openWithPipes(Harness& h) {
    prepare(h);
    return h.open(1002);
}

// The material is set first because choosing it overwrites the coefficient. A test that wants
// another coefficient has to set it after this call.
void calcListedExample(ToolSession& s) {
    s.set("I_管材id", "3");
    s.set("S_流量_tmp", "10");
    s.set("S_管长_m", "100");
    s.set("S_局部水损_百分之", "30");
    s.calcButton();
}

// The table as shown: one "mark diameter | loss | velocity" line per row.
std::vector<std::string> shownMarkedRows(const ToolSession& s) {
    std::vector<std::string> out;
    // The copy keeps the JSON alive while the loop holds references into it.
    const J v = s.view();
    for (const auto& r : v["tables"][0]["rows"]) {
        const auto& c = r["cells"];
        out.push_back(c[0]["mark"].get<std::string>() + c[0]["text"].get<std::string>() + " " +
                      c[1]["text"].get<std::string>() + " " + c[2]["text"].get<std::string>());
    }
    return out;
}

TEST(Tool1002, OpensWithDefaultsAndCalculates) {
    Harness h;
    ToolSession& s = openWithPipes(h);
    EXPECT_TRUE(h.toasts.empty()) << h.lastToast();
    EXPECT_EQ(s.state["I_系统类型id"], 101);
    EXPECT_EQ(s.state["I_管材id"], 1);
    EXPECT_EQ(s.state["S_海澄威廉系数"], "100");
    EXPECT_EQ(s.state["S_流量单位id"], "L/s");
    // Opening already calculates from the defaults, with no calcButton.
    EXPECT_TRUE(s.computed);
    // The un-numbered single-pipe members are gone after the first calculation.
    for (const char* k : {"S_管径_mm", "S_平均流速_ms", "S_全部水头损失_mpa", "B_符合经济流速"})
        EXPECT_FALSE(s.state.contains(k)) << k;
}

// At 10 L/s, DN100 gives 0.01 / (π × 0.1² / 4) = 1.273 m/s, within the 1.8 listed for DN≥80, while
// DN80 gives 1.99 and fails. The table therefore holds three failing diameters and three passing
// ones, and row 4 is the first that passes.
TEST(Tool1002, WorkedExampleTestsEachRowWithItsOwnDiameter) {
    Harness h;
    ToolSession& s = openWithPipes(h);
    calcListedExample(s);
    ASSERT_TRUE(s.computed) << h.lastToast();
    EXPECT_EQ(s.state["S_海澄威廉系数"], "140");
    EXPECT_EQ(s.state["I_总行数"], 6);
    EXPECT_EQ(shownMarkedRows(s),
              (std::vector<std::string>{"×DN50 0.63 5.09", "×DN65 0.18 3.01", "×DN80 0.064 1.99", "√DN100 0.022 1.27",
                                        "√DN125 0.0073 0.81", "√DN150 0.003 0.57"}));
    const J v = s.view();
    EXPECT_EQ(v["tables"][0]["columns"][1], "全部水损MPa");
    EXPECT_EQ(v["description"]["text"], "DN=15~20,v≤1.0;DN=25~40,v≤1.2;DN=50~70,v≤1.5;DN≥80,v≤1.8m/s");
    // Only the leading digits are compared, so the test doesn't depend on the last digits of the
    // arithmetic.
    EXPECT_EQ(s.state["S_平均流速_ms4"].get<std::string>().substr(0, 12), "1.2732395447");
    EXPECT_EQ(s.state["S_全部水头损失_mpa4"].get<std::string>().substr(0, 12), "0.0216170180");
}

TEST(Tool1002, TableFollowsTheMainUnitAtTheNextCalculation) {
    Harness h;
    ToolSession& s = openWithPipes(h);
    calcListedExample(s);
    // No button is pressed between the option change and the view, yet heading and loss must both
    // be in the new unit. The 0.021617 MPa of DN100 reads as 21.62 kPa and then as 2.20 mH2O,
    // while the velocity stays at 1.27.
    h.option([](Options& o) { o.pressureMainUnit = "KPa"; });
    EXPECT_EQ(s.view()["tables"][0]["columns"][1], "全部水损kPa");
    EXPECT_EQ(shownMarkedRows(s)[3], "√DN100 21.62 1.27");
    h.option([](Options& o) { o.pressureMainUnit = "mH2O"; });
    EXPECT_EQ(shownMarkedRows(s)[3], "√DN100 2.20 1.27");
}

TEST(Tool1002, NoDiameterFits) {
    struct Case {
        const char* key;
        const char* value;
    } cases[] = {
        {"S_流量_tmp", "500"},   // too much for every diameter
        {"S_海澄威廉系数", ""},  // every diameter fails to calculate
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        Harness h;
        ToolSession& s = openWithPipes(h);
        calcListedExample(s);
        // Six rows must be there first, otherwise the empty table checked below would not prove
        // that a failed calculation clears the earlier rows.
        ASSERT_EQ(shownMarkedRows(s).size(), 6u);
        // Set after the worked example, because choosing the material there would write 140 over
        // the emptied coefficient. At 500 L/s even DN150 runs at about 28 m/s.
        s.set(c.key, c.value);
        s.calcButton();
        EXPECT_EQ(h.lastToast(), "出错：没有找到合适的管径！");
        EXPECT_FALSE(s.computed);
        EXPECT_TRUE(shownMarkedRows(s).empty());
        EXPECT_EQ(s.state["I_总行数"], 0);
    }
}

TEST(Tool1002, Validation) {
    struct Case {
        const char* key;
        const char* value;
        const char* toast;
    } cases[] = {
        {"S_流量_tmp", "", "流量不能为空"},
        {"S_流量_tmp", "0", "流量必须大于0"},
        {"S_管长_m", "0", "管长必须大于0"},
    };
    for (const auto& c : cases) {
        Harness h;
        ToolSession& s = openWithPipes(h);
        s.set(c.key, c.value);
        s.calcButton();
        EXPECT_EQ(h.lastToast(), c.toast);
        // The session had calculated on opening, so a rejected input must also take this flag
        // back.
        EXPECT_FALSE(s.computed);
    }
}

// DN15 passes at once, so no failing rows come before it. The table is that row and the three
// diameters above it: 15, 20, 25 and 32, which makes row 4 DN32.
TEST(Tool1002, SmallestDiameterPassingStartsTheTable) {
    Harness h;
    ToolSession& s = openWithPipes(h);
    s.set("I_管材id", "2");  // DN15 … DN150, 11 diameters
    s.set("S_流量_tmp", "0.1");
    s.calcButton();
    ASSERT_TRUE(s.computed) << h.lastToast();
    const auto rows = shownMarkedRows(s);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].substr(0, std::string("√DN15 ").size()), "√DN15 ");
    EXPECT_EQ(s.state["S_管径_mm4"], "32");
}

TEST(Tool1002, ASecondCalculationWithFewerRowsLeavesNothingBehind) {
    Harness h;
    ToolSession& s = openWithPipes(h);
    s.set("I_管材id", "2");
    s.set("S_流量_tmp", "5");  // DN65 passes: four below, three above
    s.calcButton();
    ASSERT_EQ(s.state["I_总行数"], 8);
    EXPECT_EQ(s.state["S_管径_mm5"], "65");
    s.set("S_流量_tmp", "0.1");
    s.calcButton();
    EXPECT_EQ(s.state["I_总行数"], 4);
    EXPECT_EQ(shownMarkedRows(s).size(), 4u);
    // Each of these keys has a number above 4, so it belongs to the eight-row run only and must be
    // gone from both maps.
    for (const char* k : {"S_管径_mm5", "S_平均流速_ms8", "S_全部水头损失_kpa6", "B_符合经济流速5"}) {
        EXPECT_FALSE(s.state.contains(k)) << k;
        EXPECT_FALSE(s.result.contains(k)) << k;
    }
}

TEST(Tool1002, ListedOrInnerDiameters) {
    Harness h;
    ToolSession& s = openWithPipes(h);
    s.set("I_管材id", "2");
    s.set("S_流量_tmp", "10");
    s.calcButton();
    // DN100 (inner 100) is the first to pass; row 5 is the passing one.
    EXPECT_EQ(s.state["S_管径_mm5"], "100");
    // Row 1 is DN40, four sizes below DN100, with an inner diameter of 39. B_按内径计算 decides whether
    // the calculation uses 39 or 40; S_管道计算内径_mm1 stays 39 either way.
    EXPECT_EQ(s.state["S_实际计算管径_mm1"], "39");
    EXPECT_EQ(s.result["S_管道计算内径_mm1"], "39.00");
    s.set("B_按内径计算", "false");
    s.calcButton();
    EXPECT_EQ(s.state["S_实际计算管径_mm1"], "40");
    EXPECT_EQ(s.state["S_管道计算内径_mm1"], "39");
}

TEST(Tool1002, SavesEightMembersAndRestoresWithoutTheMaterialReaction) {
    Harness h;
    prepare(h);
    {
        ToolSession& s = h.open(1002);
        calcListedExample(s);
        // Differs from the 140 of material 3, so finding 130 after reopening shows that the
        // restore did not run the material's reaction over it.
        s.set("S_海澄威廉系数", "130");
        s.set("I_系统类型id", "102");
        s.set("S_流量单位id", "m3/h");
        // 36 m3/h is 36 / 3.6 = 10 L/s, the value expected in S_流量_ls after the restore.
        s.set("S_流量_tmp", "36");
        s.calcButton();
        ASSERT_TRUE(s.computed) << h.lastToast();
    }
    const J saved = cacheLoad(h.cache, "save_1002");
    std::vector<std::string> keys;
    for (const auto& [k, v] : saved.items()) keys.push_back(k);
    // The order counts as well as the names. It is not alphabetical, so the saved object has to
    // keep its members as they were inserted.
    EXPECT_EQ(keys, (std::vector<std::string>{"I_系统类型id", "I_管材id", "S_海澄威廉系数", "S_流量单位id",
                                              "B_按内径计算", "S_管长_m", "S_局部水损_百分之", "S_流量_tmp"}));

    // Opened directly, since openWithPipes would append the pipe row a second time. The diameter
    // mark and the system name are not among the saved members, so they must be derived again.
    ToolSession& s = h.open(1002);
    EXPECT_EQ(s.state["I_管材id"], 3);
    EXPECT_EQ(s.state["S_海澄威廉系数"], "130");
    EXPECT_EQ(s.state["S_管径符号"], "DN");
    EXPECT_EQ(s.state["S_系统类型"], "生活热水管道");
    EXPECT_EQ(s.state["S_流量_ls"].get<std::string>().substr(0, 2), "10");
    EXPECT_TRUE(s.computed);
    EXPECT_EQ(s.view()["description"]["text"], "DN=15~20,v≤0.8;DN=25~40,v≤1.0;DN≥50,v≤1.2m/s");
}

TEST(Tool1002, RestoreStopsAtAMaterialThatLeftTheTable) {
    Harness h;
    prepare(h);
    cacheSave(h.cache, "save_1002",
              J{{"I_系统类型id", 101},
                {"I_管材id", 55},
                {"S_海澄威廉系数", "130"},
                {"S_流量单位id", "L/s"},
                {"B_按内径计算", true},
                {"S_管长_m", "10"},
                {"S_局部水损_百分之", "30"},
                {"S_流量_tmp", "1"}});
    ToolSession& s = h.open(1002);
    EXPECT_EQ(s.state["I_管材id"], 55);
    // The saved flow is "1", yet the message is about an empty flow: the restore ended at the
    // unknown material, before the flow reached the state.
    EXPECT_EQ(h.titles(), std::vector<std::string>{"流量不能为空"});
    EXPECT_FALSE(s.computed);
}

TEST(Tool1002, BookRepeatsTheRowsWithWholeDiameters) {
    Harness h;
    ToolSession& s = openWithPipes(h);
    calcListedExample(s);
    const std::string book = s.bookButton();
    EXPECT_EQ(book.find("<--"), std::string::npos) << book;
    EXPECT_NE(book.find("（6）DN150"), std::string::npos) << book;
    EXPECT_EQ(book.find("（7）"), std::string::npos);
    EXPECT_EQ(book.find("DN100.00"), std::string::npos);
    EXPECT_NE(book.find("DN100：v = 1.27 m/s，h = 0.022 MPa，满足流速要求：是"), std::string::npos);
    EXPECT_NE(book.find("DN80：v = 1.99 m/s，h = 0.064 MPa，满足流速要求：否"), std::string::npos);
    // This loss per metre leads back to the table: 0.166285 × 100 m × 1.3 for the 30 % local loss
    // = 21.617 kPa, shown as 0.022 MPa.
    EXPECT_NE(book.find("= 0.166285 kPa/m = 0.000166 MPa/m"), std::string::npos);
}

}  // namespace
}  // namespace aq::test
