/*
 * Exercises a fire-hydrant calculation: jet length, nozzle and hose lead to a flow, a hose loss
 * and a pressure at the outlet, and the design value is the larger of that pressure and the least
 * one for the kind of place. Choosing a place, nozzle or hose writes its figures into the form,
 * where a value typed later takes over, so the order of the set calls matters. The nozzle and hose
 * rows are written out in the harness, which keeps the expected numbers independent of the
 * reference folder.
 */
#include <gtest/gtest.h>

#include "harness.h"

namespace aq::test {
namespace {

struct Harness5001 : Harness {
    Harness5001() {
        data["calcbook_05001"] = percentEncode(projectTemplate(5001));
        // The columns are id, diameter in mm, B and φ. They are text, and the book test expects
        // the same digits back.
        data["datebase_FireNozzle"] = nlohmann::json::parse(
            R"([[1, "13", "0.346", "0.0165"], [2, "16", "0.793", "0.0124"], [3, "19", "1.577", "0.0097"]])");
        data["datebase_FireHose"] =
            nlohmann::json::parse(R"([[1, "DN50衬胶水带", "50", "0.00677"], [2, "DN65衬胶水带", "65", "0.00172"]])");
    }
};

TEST(Tool5001, EachBadInputStopsWithItsMessage) {
    struct Case {
        J changes;
        const char* message;
    };
    // The last case empties two fields and expects the message for 充实水柱: it is checked before the
    // hose length, and the first failure ends the check.
    const Case cases[] = {
        {{{"S_充实水柱_m", "0"}}, "充实水柱必须大于0"},
        {{{"S_水枪系数B", ""}}, "水枪系数B不能为空"},
        {{{"S_阻力系数φ", "a"}}, "阻力系数φ必须是有效数字"},
        {{{"S_水带阻力系数Az", "-0.001"}}, "水带阻力系数Az必须大于0"},
        {{{"S_水带长度_m", "0"}}, "水带长度必须大于0"},
        {{{"S_栓口水头损失_mh2o", "-1"}}, "栓口水头损失必须不小于0"},
        {{{"S_水带长度_m", ""}, {"S_充实水柱_m", ""}}, "充实水柱不能为空"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.changes.dump());
        Harness5001 h;
        ToolSession& s = h.open(5001);
        ASSERT_TRUE(s.computed);
        s.overlay(c.changes);
        s.calcButton();
        EXPECT_EQ(h.lastToast(), c.message);
        EXPECT_FALSE(s.computed);
        EXPECT_EQ(s.result["S_设计栓口动压"], "");
        EXPECT_EQ(s.view()["description"]["text"], "");
    }
}

TEST(Tool5001, ChoicesWriteTheirValuesAndTypedOnesStay) {
    Harness5001 h;
    ToolSession& s = h.open(5001);
    EXPECT_EQ(s.state["I_水枪id"], 3);
    EXPECT_EQ(s.state["S_水枪系数B"], "1.577");
    EXPECT_EQ(s.state["S_水带"], "DN65衬胶水带");
    s.set("I_场所类型id", 2);
    EXPECT_EQ(s.state["S_充实水柱_m"], "10");
    // Typed over the 10 that the place has just written. With 10, αf would come out as 1.19 + 80 ×
    // 0.1^4 = 1.198.
    s.set("S_充实水柱_m", "12");
    s.calcButton();
    ASSERT_TRUE(s.computed);
    EXPECT_EQ(s.state["S_系数αf"], "1.2065888");  // 1.19 + 80 × 0.12^4: the typed 12 is used
    // The least pressure still follows place 2, although the jet length was typed by hand; the
    // form opens with a place that asks for 0.35.
    EXPECT_EQ(s.state["S_规范最低动压_mpa"], "0.25");
    s.set("I_水带id", 1);
    EXPECT_EQ(s.state["S_水带阻力系数Az"], "0.00677");
}

TEST(Tool5001, HoseLengthAndLeastFlowChecks) {
    Harness5001 h;
    ToolSession& s = h.open(5001);
    // A hose over 25 m earns a remark but does not stop the calculation, and the remark is joined
    // to the one about pressure.
    s.set("S_水带长度_m", "30");
    s.calcButton();
    ASSERT_TRUE(s.computed);
    EXPECT_EQ(s.state["S_校核说明"], "栓口计算压力小于规范最低动压0.35MPa，按最低动压取值；水带长度不宜超过25m");
    // 5.42 L/s from the 19 mm nozzle already meets 5 L/s; the 16 mm nozzle does not unless unchecked.
    EXPECT_EQ(s.state["B_按最小流量"], false);
    s.set("I_水枪id", 2);
    // A least flow of 0 switches the check off. Against 5 L/s, the 3.94 L/s of this nozzle would
    // be raised.
    s.set("S_单支水枪最小流量_ls", "0");
    s.calcButton();
    EXPECT_EQ(s.state["B_按最小流量"], false);
    EXPECT_EQ(s.state["S_水枪射流量_ls"], "3.942317585374937265");
}

// Equality is on the computed side: a pressure exactly at the least one is not
// raised, exactly 0.50 MPa passes and exactly 0.70 MPa needs no device yet.
TEST(Tool5001, BoundariesOfTheCodeChecks) {
    struct Case {
        // Chosen so that the sum lands on the limit: 25 + 0.625 + 10.0652 = 35.6902 m, which is
        // 0.35 × 101.972.
        const char* loss;
        const char* pressureMpa;
        // Here raised means the design pressure lifted to the least one, not the flow, which is
        // lifted to 5 L/s in all three cases.
        bool raised, within050, device;
    };
    // With B 1 the flow is raised to 5 L/s: Hq = 25 m, hd = 0.001 × 25 × 25 = 0.625 m,
    // and Hk makes up 0.35, 0.50 or 0.70 MPa (× 101.972 m).
    const Case cases[] = {
        {"10.0652", "0.35", false, true, false},
        {"25.361", "0.5", false, true, false},
        {"45.7554", "0.7", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.loss);
        Harness5001 h;
        ToolSession& s = h.open(5001);
        s.overlay({{"S_水枪系数B", "1"}, {"S_水带阻力系数Az", "0.001"}, {"S_栓口水头损失_mh2o", c.loss}});
        s.calcButton();
        ASSERT_TRUE(s.computed) << h.lastToast();
        EXPECT_EQ(s.state["S_水枪喷嘴压力_mh2o"], "25");
        EXPECT_EQ(s.state["S_栓口所需压力_mpa"], c.pressureMpa);
        EXPECT_EQ(s.state["B_按最低动压"], c.raised);
        EXPECT_EQ(s.state["B_不大于050"], c.within050);
        EXPECT_EQ(s.state["B_需设减压装置"], c.device);
    }
}

TEST(Tool5001, DesignPressureAboveHalfMpaIsShownAsAnError) {
    Harness5001 h;
    ToolSession& s = h.open(5001);
    EXPECT_FALSE(findCell(s.view()["results"], "S_设计栓口动压")["error"].get<bool>());
    s.set("S_充实水柱_m", "20");
    s.set("I_水枪id", 1);
    s.set("I_水带id", 1);
    // Without this the small nozzle would be pushed to 5 L/s, which takes 25 / 0.346 = 72 m at the
    // nozzle, far past the limit.
    s.set("S_单支水枪最小流量_ls", "0");
    s.calcButton();
    ASSERT_TRUE(s.computed);
    // The figure rounds to 0.50 but the pressure behind it is slightly higher. Exactly 0.50
    // passes, so the error mark has to come from the unrounded value.
    EXPECT_EQ(s.result["S_设计栓口动压"], "0.50");
    EXPECT_TRUE(findCell(s.view()["results"], "S_设计栓口动压")["error"].get<bool>());
}

TEST(Tool5001, TheBookTakesOneOfTheTwoPressureSentences) {
    Harness5001 h;
    ToolSession& s = h.open(5001);
    std::string book = s.bookButton();
    EXPECT_EQ(book.find("<--"), std::string::npos) << book;
    // Counting shows that the sentence is printed once, and the next check that its counterpart is
    // left out.
    EXPECT_EQ(occurrences(book, "栓口计算压力小于规范最低栓口动压，设计栓口动压取 0.35 MPa（35.69 mH2O）。"), 1u)
        << book;
    EXPECT_EQ(occurrences(book, "栓口计算压力不小于"), 0u);
    EXPECT_EQ(occurrences(book, "qxh 小于单支水枪最小流量"), 0u);
    // Coefficients with the digits of their tables.
    EXPECT_NE(book.find("水枪当量喷嘴直径 df = 19 mm，水流特性系数 B = 1.577，阻力系数 φ = 0.0097"), std::string::npos);
    EXPECT_NE(book.find("阻力系数 Az = 0.00172，长度 Ld = 25 m"), std::string::npos);

    // A 24 m jet from the smallest nozzle needs far more than the least pressure, so the other
    // sentence has to take over.
    s.set("S_充实水柱_m", "24");
    s.set("I_水枪id", 1);
    s.set("I_水带id", 1);
    book = s.bookButton();
    ASSERT_TRUE(s.computed);
    EXPECT_EQ(occurrences(book, "栓口计算压力小于"), 0u);
    EXPECT_EQ(occurrences(book, "栓口计算压力不小于规范最低栓口动压，设计栓口动压取 0.88 MPa"), 1u) << book;

    // At 13 m this nozzle gives 3.94 L/s, less than the 5 L/s set below, which brings in the
    // sentence about the raised flow.
    s.set("I_水枪id", 2);
    s.set("S_充实水柱_m", "13");
    s.set("S_单支水枪最小流量_ls", "5");
    book = s.bookButton();
    EXPECT_EQ(occurrences(book, "qxh 小于单支水枪最小流量，取 qxh = 5 L/s"), 1u) << book;
}

TEST(Tool5001, MissingTablesAreToastedAndStopTheCalculation) {
    Harness5001 h;
    h.data.erase("datebase_FireNozzle");
    // One table is absent and the other is present but empty; both must be reported as failed.
    h.data["datebase_FireHose"] = nlohmann::json::array();
    ToolSession& s = h.open(5001);
    EXPECT_EQ(h.titles(),
              (std::vector<std::string>{"出错：获取水枪数据失败！", "出错：获取水带数据失败！", "水枪系数B不能为空"}));
    EXPECT_FALSE(s.computed);
    EXPECT_TRUE(findCell(s.view()["params"], "I_水枪id")["options"].empty());
}

}  // namespace
}  // namespace aq::test
