/*
 * Checks linear interpolation over text points, the flow and pressure conversions, the water
 * density lookup built on interpolation, and the unit lists. Numbers go in and come out as decimal
 * text, so the expected strings also fix the precision and the digits kept. Failures are reported
 * in different ways: interpolation and density return an Outcome with a message, convertFlow
 * throws CalcError, and convertPressure returns a result that tests false.
 */
#include <gtest/gtest.h>

#include "calc/errors.h"
#include "calc/interpolate.h"
#include "calc/units.h"
#include "test_options.h"

namespace aq {
namespace {

using Interpolate = test::DefaultOptions;
using Units = test::DefaultOptions;

// Outside the points the line through them is carried on. From (0, 1) and (10, 2) the slope is
// 0.1, so -10 gives 0 and 20 gives 3.
TEST_F(Interpolate, SegmentsAndExtrapolation) {
    struct Case {
        const char* x;
        const char* expected;
    } cases[] = {{"5", "1.5"}, {"10", "2"}, {"-10", "0"}, {"20", "3"}, {"0", "1"}, {"2.5", "1.25"}};
    for (const auto& c : cases) {
        // Built afresh and out of order for each case, because the call sorts the caller's vector.
        std::vector<InterpPoint> pts{{"10", "2"}, {"0", "1"}};
        Outcome<std::string> r = interpolateLinear(pts, c.x);
        EXPECT_EQ(r.error(), "") << c.x;
        EXPECT_EQ(r.value(), c.expected) << c.x;
        EXPECT_EQ(pts[0].x, "0");  // sorted in place
    }
}

// Points are matched by number, not by text, so "0" finds "0.0". The stored y is returned
// untouched: a computed value would read 1.5, not 1.50.
TEST_F(Interpolate, ExactPointKeepsItsTextAndTheFirstOneWins) {
    std::vector<InterpPoint> pts{{"1", "9"}, {"0.0", "1.50"}, {"0", "7"}, {"2", "3"}};
    Outcome<std::string> r = interpolateLinear(pts, "0");
    EXPECT_EQ(r.value(), "1.50");
    EXPECT_EQ(pts[1].y, "7");  // stable order among equal x
}

TEST_F(Interpolate, FailuresComeBackInError) {
    std::vector<InterpPoint> none;
    Outcome<std::string> r = interpolateLinear(none, "1");
    EXPECT_FALSE(r);
    EXPECT_EQ(r.error(), "输入列表不能为空");

    std::vector<InterpPoint> one{{"1", "2"}};
    // A single point is enough when x hits it exactly; any other x needs a second point to form a
    // line.
    EXPECT_EQ(interpolateLinear(one, "1").value(), "2");
    r = interpolateLinear(one, "3");
    EXPECT_FALSE(r);
    EXPECT_EQ(r.error(), "插值计算过程发生未知错误！");

    // Two points with the same x leave a zero denominator, which comes back as a message instead
    // of an exception.
    std::vector<InterpPoint> same{{"1", "2"}, {"1", "3"}};
    r = interpolateLinear(same, "5");
    EXPECT_EQ(r.error(), "除法运算分母不能为0！");

    std::vector<InterpPoint> bad{{"a", "2"}, {"1", "3"}};
    r = interpolateLinear(bad, "5");
    EXPECT_FALSE(r);
    EXPECT_FALSE(r.error().empty());
}

// The field of the input unit keeps the text it was given, so 0.010 m3/s stays 0.010 while the
// others are computed. Unit names match in any letter case.
TEST_F(Units, FlowInEveryUnit) {
    struct Case {
        const char* unit;
        const char* value;
        FlowRecord expected;
    } cases[] = {
        {"L/s", "10", {"10", "600", "36", "0.01"}},
        {"m3/h", "36", {"10", "600", "36", "0.01"}},
        {"m3/s", "0.010", {"10", "600", "36", "0.010"}},
        {"l/MIN", "600", {"10", "600", "36", "0.01"}},
    };
    for (const auto& c : cases) {
        FlowRecord r = convertFlow(c.unit, c.value);
        EXPECT_EQ(r.S_ls, c.expected.S_ls) << c.unit;
        EXPECT_EQ(r.S_lm, c.expected.S_lm) << c.unit;
        EXPECT_EQ(r.S_m3h, c.expected.S_m3h) << c.unit;
        EXPECT_EQ(r.S_m3s, c.expected.S_m3s) << c.unit;
    }
    EXPECT_THROW(convertFlow("gpm", "1"), CalcError);
    EXPECT_THROW(convertFlow("L/s", ""), CalcError);
}

TEST_F(Units, PressureInEveryUnit) {
    for (const char* unit : {"MPa", "mpa", "MPA"}) {
        auto r = convertPressure(unit, "0.5");
        // The assertion ends the test before the arrow operator reads a result that isn't there.
        ASSERT_TRUE(r) << unit;
        EXPECT_EQ(r->S_mpa, "0.5");
        EXPECT_EQ(r->S_mh2o, "50.986");
        EXPECT_EQ(r->S_mmh2o, "50986");
        EXPECT_EQ(r->S_kpa, "500");
        EXPECT_EQ(r->S_pa, "500000");
        EXPECT_EQ(r->S_kgfcm2, "5.09858105");
        EXPECT_EQ(r->S_bar, "5");
        EXPECT_EQ(r->S_psi, "72.51887195");
    }
    auto w = convertPressure("mH2O", "1");
    ASSERT_TRUE(w);
    // One divided by the factor, held to 20 significant digits. S_mh2o is computed as well, not
    // copied from the input, so 1 doesn't come back as exactly 1.
    EXPECT_EQ(w->S_mpa, "0.0098066135801984858589");
    EXPECT_EQ(w->S_mh2o, "0.99999999999999991242");

    struct Case {
        const char* unit;
        const char* value;
        const char* mpa;
    } to[] = {{"KPa", "500", "0.5"},    {"Pa", "500000", "0.5"},        {"bar", "5", "0.5"},
              {"mmH2O", "101972", "1"}, {"kgf/cm2", "10.1971621", "1"}, {"psi", "145.0377439", "1"}};
    for (const auto& c : to) {
        auto r = convertPressure(c.unit, c.value);
        ASSERT_TRUE(r) << c.unit;
        EXPECT_EQ(r->S_mpa, c.mpa) << c.unit;
    }
    EXPECT_FALSE(convertPressure("KPa", ""));
    // Empty text fails even for MPa, where S_mpa would need no factor.
    EXPECT_FALSE(convertPressure("MPa", ""));
    EXPECT_FALSE(convertPressure("atm", "1"));
    EXPECT_FALSE(convertPressure("KPa", "abc"));
}

TEST_F(Units, PressureFactorsAreReadAtEveryConversion) {
    // With 100 mH2O to the MPa, 50 gives 0.5. A factor kept from an earlier conversion would miss
    // this change, and a factor that can't divide gives no result.
    withOptions([](Options& o) { o.mpa2Shuizhu = "100"; });
    EXPECT_EQ(convertPressure("mH2O", "50")->S_mpa, "0.5");
    withOptions([](Options& o) { o.mpa2Shuizhu = "0"; });
    EXPECT_FALSE(convertPressure("mH2O", "50"));
    withOptions([](Options& o) { o.mpa2Shuizhu = ""; });
    EXPECT_FALSE(convertPressure("mH2O", "50"));
}

TEST_F(Units, WaterDensity) {
    // The rows are out of order and mix numbers with numeric text, and both must be accepted. 15
    // lies halfway between 999.7 and 998.2, hence 998.95.
    nlohmann::json rows = {{{"FTemp", 10}, {"FDensity", 999.7}},
                           {{"FTemp", "0"}, {"FDensity", "999.84"}},
                           {{"FTemp", 20}, {"FDensity", 998.2}}};
    Outcome<std::string> r = waterDensityAt(rows, "15");
    EXPECT_EQ(r.error(), "");
    EXPECT_EQ(r.value(), "998.95");
    EXPECT_EQ(waterDensityAt(rows, "10").value(), "999.7");

    EXPECT_EQ(waterDensityAt(nlohmann::json::array(), "15").error(), "纯水数据为空或格式不正确");
    EXPECT_EQ(waterDensityAt(nlohmann::json::object(), "15").error(), "纯水数据为空或格式不正确");
    // The first row has no density, which fails the whole lookup with its own message. A single
    // complete row gets as far as the interpolation, whose message is passed on.
    nlohmann::json broken = {{{"FTemp", 10}}, {{"FTemp", 20}, {"FDensity", 1}}};
    r = waterDensityAt(broken, "15");
    EXPECT_FALSE(r);
    EXPECT_EQ(r.error(), "纯水密度查询过程发生未知错误");
    nlohmann::json single = {{{"FTemp", 10}, {"FDensity", 999.7}}};
    EXPECT_EQ(waterDensityAt(single, "15").error(), "插值计算过程发生未知错误！");
}

TEST(UnitLists, Order) {
    // Size is asserted first so that the indexing below stays inside the list.
    ASSERT_EQ(flowUnits().size(), 4u);
    EXPECT_EQ(flowUnits()[0].value, "L/s");
    EXPECT_EQ(flowUnits()[3].text, "L/min");
    ASSERT_EQ(pressureMainUnits().size(), 3u);
    EXPECT_EQ(pressureMainUnits()[1].value, "KPa");
    EXPECT_EQ(pressureMainUnits()[2].value, "mH2O");
    // The stored name stays; the screen writes the SI symbol.
    EXPECT_EQ(pressureMainUnits()[1].text, "kPa");
    EXPECT_EQ(pressureUnitLabel("KPa"), "kPa");
    EXPECT_EQ(pressureUnitLabel("MPa"), "MPa");
    EXPECT_EQ(pressureUnitLabel("mH2O"), "mH2O");
}

}  // namespace
}  // namespace aq
