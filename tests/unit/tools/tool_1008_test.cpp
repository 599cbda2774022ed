/*
 * Tests tool 1008, which derives ten pipe test pressures, one per combination of system and
 * material, from a single working pressure. The input is converted to MPa first, the ten rows are
 * calculated and stored in MPa, and the main unit chosen in the options applies when the table is
 * shown. The tool calculates on opening with its defaults or with the saved inputs. A failed
 * calculation removes the rows, so no old table remains beside a new input.
 */
#include <gtest/gtest.h>

#include "calc/decimal.h"
#include "harness.h"

namespace aq::test {
namespace {

// The book template is the one entry added here, percent-encoded and in place before the opening.
struct Harness1008 : Harness {
    Harness1008() { data["calcbook_01008"] = percentEncode(projectTemplate(1008)); }
};

// Reads the text as displayed, with unit and rounding, in contrast to the MPa values that other
// tests take from the state.
std::vector<std::string> shownPressures(const ToolSession& s) {
    std::vector<std::string> out;
    // The named copy stays alive while the loop walks references into it.
    const J v = s.view();
    for (const auto& r : v["tables"][0]["rows"]) out.push_back(r["cells"][2]["text"].get<std::string>());
    return out;
}

// Rows differ in factor, addition and minimum. Row 2 doubles 0.05 to 0.1 but adds 0.5 to 1.2,
// giving 1.7; row 3 multiplies by 1.5 and does not go below 0.8; rows 9 and 10 give 0 for a
// pressure under 0.1.
TEST(Tool1008, TestPressuresOfTheTenRows) {
    struct Case {
        const char* p;
        std::vector<const char*> expected;
    };
    // At a limit the lower branch still applies: row 1 at 1.0 gives 1.0 × 1.5 = 1.5, where the
    // upper branch would give 1.0 + 0.4 = 1.4, as 1.2 gives 1.6.
    const Case cases[] = {
        {"0.5", {"1.4", "1", "0.8", "1.4", "0.75", "1", "1", "0.75", "0.75", "0.8"}},
        {"1.2", {"1.6", "1.7", "1.8", "1.6", "1.8", "1.7", "1.7", "1.5", "1.8", "1.8"}},
        {"0.05", {"1.4", "0.1", "0.8", "1.4", "0.6", "0.9", "0.1", "0.075", "0", "0"}},
        // The branch limits themselves.
        {"1.0", {"1.5", "1.5", "1.5", "1.5", "1.5", "1.5", "1.5", "1.3", "1.5", "1.5"}},
        {"0.6", {"1.4", "1.1", "0.9", "1.4", "0.9", "1.1", "1.1", "0.9", "0.9", "0.9"}},
        {"0.1", {"1.4", "0.2", "0.8", "1.4", "0.6", "0.9", "0.2", "0.15", "0.15", "0.8"}},
    };
    for (const Case& c : cases) {
        Harness1008 h;
        ToolSession& s = h.open(1008);
        s.set("S_工作压力", c.p);
        s.calcButton();
        ASSERT_TRUE(s.computed) << c.p << " " << h.lastToast();
        EXPECT_EQ(s.state["I_总行数"], 10);
        // Row keys count from 1 and the list from 0. Each list needs ten entries, since the index
        // is not checked.
        for (int k = 1; k <= 10; ++k)
            EXPECT_EQ(Decimal(s.state["S_试验压力" + std::to_string(k)].get<std::string>()), Decimal(c.expected[k - 1]))
                << "P " << c.p << " row " << k << ": " << s.state["S_试验压力" + std::to_string(k)];
    }
}

TEST(Tool1008, RowsNameTheirSystemAndMaterial) {
    Harness1008 h;
    ToolSession& s = h.open(1008);
    EXPECT_TRUE(s.computed) << h.lastToast();  // calculates on opening, defaults 0.5 MPa
    EXPECT_EQ(s.state["S_系统类型1"], "消防给水(除自喷)");
    EXPECT_EQ(s.state["S_管材2"], "球墨铸铁管");
    EXPECT_EQ(s.state["S_系统类型4"], "自喷");
    EXPECT_EQ(s.state["S_管材8"], "预(自)应力混凝土管、预应力钢筒混凝土管");
    EXPECT_EQ(s.state["S_系统类型10"], "公共设施、工业企业室外给水");
    EXPECT_EQ(s.state["S_管材10"], "化学建材管");
    const J table = s.view()["tables"][0];
    EXPECT_EQ(table["columns"], J({"系统分类", "管材", "试验压力"}));
    EXPECT_EQ(table["section"], "results");
    ASSERT_EQ(table["rows"].size(), 10u);
    EXPECT_EQ(table["rows"][4]["cells"][0]["text"], "室内、室外给水");
}

TEST(Tool1008, ShownInTheMainUnitWithItsDecimalPlaces) {
    Harness1008 h;
    ToolSession& s = h.open(1008);
    EXPECT_EQ(shownPressures(s),
              (std::vector<std::string>{"1.40 MPa", "1.00 MPa", "0.80 MPa", "1.40 MPa", "0.75 MPa", "1.00 MPa",
                                        "1.00 MPa", "0.75 MPa", "0.75 MPa", "0.80 MPa"}));
    // The table follows the option without another press of the button.
    h.option([](Options& o) { o.pressureMainUnit = "KPa"; });
    EXPECT_EQ(shownPressures(s)[0], "1400.00 kPa");
    h.option([](Options& o) { o.pressureMainUnit = "mH2O"; });
    // About 101.97 mH2O per MPa, so 1.4 MPa gives 142.76. The factor is itself an option: with 100
    // it becomes 140.00.
    EXPECT_EQ(shownPressures(s)[0], "142.76 mH2O");
    h.option([](Options& o) { o.mpa2Shuizhu = "100"; });
    EXPECT_EQ(shownPressures(s)[0], "140.00 mH2O");
    // The fixed form whatever the floor of significant digits.
    h.option([](Options& o) {
        o.pressureMainUnit = "MPa";
        o.decimalPlaces = 1;
        o.significantDigits = 3;
    });
    EXPECT_EQ(shownPressures(s)[4], "0.8 MPa");
    EXPECT_EQ(s.state["S_试验压力5"], "0.75");  // the stored value stays in MPa
}

// The display name and the suffix are separate because the suffix leaves out the slash of Kgf/cm2.
// The MPa value has many digits, so the test checks how it begins; rfind with position 0 matches
// at the start only.
TEST(Tool1008, WorkingPressureInOtherUnits) {
    struct Case {
        const char* unitId;
        const char* value;
        const char* unitName;
        const char* suffix;
        const char* mpaPrefix;
    };
    for (Case c : {Case{"2", "500", "kPa", "kPa", "0.5"}, Case{"3", "50", "mH2O", "mH2O", "0.49033067900992429294"},
                   Case{"4", "5", "Kgf/cm2", "Kgfcm2", "0.4903325"}, Case{"5", "5", "bar", "bar", "0.5"},
                   Case{"6", "100", "PSI", "PSI", "0.68947569998"}}) {
        Harness1008 h;
        ToolSession& s = h.open(1008);
        s.set("I_工作压力单位id", c.unitId);
        s.set("S_工作压力", c.value);
        s.calcButton();
        ASSERT_TRUE(s.computed) << c.unitName << " " << h.lastToast();
        EXPECT_EQ(s.state["S_工作压力单位"], c.unitName);
        EXPECT_EQ(s.state["S_工作压力单位_suffix"], c.suffix);
        EXPECT_EQ(s.state["S_工作压力_mpa"].get<std::string>().rfind(c.mpaPrefix, 0), 0u) << s.state["S_工作压力_mpa"];
        const std::string book = s.bookButton();
        EXPECT_EQ(book.find("<--"), std::string::npos) << book;
        // The book prints the typed value with two places. Appending ".00" works because all
        // values in the list are whole numbers.
        EXPECT_NE(book.find(std::string("工作压力换算：P = ") + c.value + ".00 " + c.unitName + " = "),
                  std::string::npos)
            << book;
    }
    // 50 mH2O is just below 0.5 MPa: row 2 doubles it.
    Harness1008 h;
    ToolSession& s = h.open(1008);
    s.set("I_工作压力单位id", "3");
    s.set("S_工作压力", "50");
    s.calcButton();
    // 0.49033 × 2 = 0.98066; adding 0.5 would give 0.99033, so the value shows which branch was
    // taken.
    EXPECT_EQ(s.state["S_试验压力2"].get<std::string>().rfind("0.980661358019848", 0), 0u) << s.state["S_试验压力2"];
}

TEST(Tool1008, BookLeavesOutTheConversionForMegapascal) {
    Harness1008 h;
    ToolSession& s = h.open(1008);
    const std::string book = s.bookButton();
    EXPECT_EQ(book.find("<--"), std::string::npos) << book;
    EXPECT_EQ(book.find("工作压力换算"), std::string::npos) << book;
    EXPECT_NE(book.find("工作压力 P = 0.50 MPa\nP = 0.50 MPa = 500.00 kPa"), std::string::npos) << book;
    EXPECT_NE(book.find("10. 公共设施、工业企业室外给水，化学建材管"), std::string::npos) << book;
    EXPECT_NE(book.find("试验压力 = 1.40 MPa"), std::string::npos) << book;
}

TEST(Tool1008, FailuresEmptyTheTable) {
    Harness1008 h;
    ToolSession& s = h.open(1008);
    ASSERT_TRUE(s.computed);
    // The session was calculated on opening, so the checks below show that ten existing rows are
    // removed and not merely left unset.
    s.set("S_工作压力", "");
    s.calcButton();
    EXPECT_EQ(h.lastToast().rfind("出错：", 0), 0u) << h.lastToast();
    EXPECT_FALSE(s.computed);
    EXPECT_EQ(s.state["I_总行数"], 0);
    EXPECT_FALSE(s.state.contains("S_试验压力1"));
    EXPECT_TRUE(s.view()["tables"][0]["rows"].empty());
    // Without a valid calculation the book button returns an empty text and asks for the
    // calculation first.
    EXPECT_EQ(s.bookButton(), "");
    EXPECT_EQ(h.lastToast(), "请先完成计算！");

    // A numeric field keeps typed letters, for the check to name them.
    s.set("S_工作压力", "abc");
    EXPECT_EQ(s.state["S_工作压力"], "abc");

    // No pressure, or a negative one, in any unit: a message, no table.
    for (const char* p : {"0", "-0.2", "-0", "0.000"}) {
        s.set("I_工作压力单位id", "3");
        s.set("S_工作压力", p);
        s.calcButton();
        EXPECT_EQ(h.lastToast(), "工作压力必须大于0") << p;
        EXPECT_FALSE(s.computed);
        EXPECT_FALSE(s.state.contains("S_试验压力1"));
    }

    // Writes both keys in one step. The pressure is valid again, so the unknown unit id 7 is the
    // one reason left to fail.
    s.overlay({{"S_工作压力", "0.5"}, {"I_工作压力单位id", 7}});
    s.calcButton();
    EXPECT_EQ(h.lastToast(), "没有发现合适的压力转换程序");
    EXPECT_FALSE(s.computed);
}

TEST(Tool1008, SavesTheFourInputsAndRestoresThem) {
    Harness1008 h;
    {
        ToolSession& s = h.open(1008);
        s.set("I_工作压力单位id", "4");
        s.set("S_工作压力", "12");
        s.calcButton();
        ASSERT_TRUE(s.computed);
        const J saved = cacheLoad(h.cache, "save_1008");
        // The comparison is exact: results are not part of the record, so the table after
        // reopening must have been calculated again from these inputs.
        EXPECT_EQ(saved, J({{"S_工作压力", "12"},
                            {"I_工作压力单位id", 4},
                            {"S_工作压力单位", "Kgf/cm2"},
                            {"S_工作压力单位_suffix", "Kgfcm2"}}));
    }
    ToolSession& s = h.open(1008);
    EXPECT_TRUE(s.computed);
    EXPECT_EQ(s.state["S_工作压力"], "12");
    EXPECT_EQ(s.state["I_工作压力单位id"], 4);
    // Index 2 is row 3, and 12 Kgf/cm2 × 0.0980665 gives the MPa value used here.
    EXPECT_EQ(shownPressures(s)[2], "1.77 MPa");  // 1.5 × 1.1767958… MPa
}

}  // namespace
}  // namespace aq::test
