/*
 * Checks how calculated numbers become display text: one value through formatNumber, a JSON value
 * through formatJsonNumber, and a whole result object through formatResults. Where a call gives no
 * override, the current options decide, and withOptions changes those for the calls after it.
 */
#include "calc/format.h"

#include <gtest/gtest.h>

#include "calc/errors.h"
#include "test_options.h"

namespace aq {
namespace {

using Format = test::DefaultOptions;

// Fixed places give way when they would lose too much of a small value: 0.0123 is 0.01 at two
// places, so two significant digits are used and give 0.012. A second override of 0 turns that
// off, and 0.004 becomes 0.00. Rounding may carry, as 99.995 to 100.00, and 1e21 is still written
// out in full.
TEST_F(Format, DisplayTextByOptions) {
    struct Case {
        const char* value;
        // Positional fields: decimal places, significant digits for small values, and whether
        // trailing zeros stay. A nullopt leaves the option in force.
        FormatOverrides o;
        const char* expected;
    } cases[] = {
        {"1.5", {}, "1.50"},
        {"123.456", {}, "123.46"},
        {"99.995", {}, "100.00"},
        {"0.1", {}, "0.10"},
        {"0.0123", {}, "0.012"},
        {"0.005", {}, "0.005"},
        {"0", {}, "0"},
        {"0.000000012345", {}, "1.2e-8"},
        {"1e-7", {}, "1e-7"},
        {"-0.001", {}, "-0.001"},
        {"-1.5", {}, "-1.50"},
        {"-0.0123", {}, "-0.012"},
        {"1.5", {std::nullopt, std::nullopt, false}, "1.5"},
        {"2", {std::nullopt, std::nullopt, false}, "2"},
        {"10", {std::nullopt, std::nullopt, false}, "10"},
        {"0.10", {std::nullopt, std::nullopt, false}, "0.1"},
        {"0.000123456", {6, 2, std::nullopt}, "0.000123"},
        {"25", {0, std::nullopt, std::nullopt}, "25"},
        {"8", {0, std::nullopt, std::nullopt}, "8"},
        {"0.004", {std::nullopt, 0, std::nullopt}, "0.00"},
        {"1e21", {}, "1000000000000000000000.00"},
        {"NaN", {}, "NaN"},
        {"-Infinity", {}, "-Infinity"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatNumber(c.value, c.o), c.expected) << c.value;
}

// Zeros go from the digits, never from the exponent, whichever form is chosen.
TEST_F(Format, ExponentKeepsItsDigitsWhenZerosAreStripped) {
    // Nine significant digits hold all five of 3.0526e-10, where the default two give 3.1e-10.
    // Stripping zeros from the whole text would turn 2e-20 into 2e-2.
    const FormatOverrides strip{3, 9, false};
    struct Case {
        const char* value;
        FormatOverrides o;
        const char* expected;
    } cases[] = {
        {"3.0526e-10", strip, "3.0526e-10"},
        {"3.0526e-10", {}, "3.1e-10"},
        {"-3.0526e-10", strip, "-3.0526e-10"},
        {"2e-20", strip, "2e-20"},
        {"1.5e-100", strip, "1.5e-100"},
        {"1.20e-7", {std::nullopt, 3, false}, "1.2e-7"},
        {"1e-10", {std::nullopt, 2, false}, "1e-10"},
        {"0.00105", strip, "0.00105"},
        {"1.5e+30", {0, 2, false}, "1500000000000000000000000000000"},
        {"2.50", {std::nullopt, std::nullopt, false}, "2.5"},
        {"100", {0, 0, false}, "100"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatNumber(c.value, c.o), c.expected) << c.value;
}

TEST_F(Format, AbsentOverridesTakeTheOptions) {
    withOptions([](Options& o) {
        o.decimalPlaces = 3;
        o.keepTrailingZeros = false;
    });
    EXPECT_EQ(formatNumber("1.2"), "1.2");
    EXPECT_EQ(formatNumber("1.23456"), "1.235");
    // Overrides combine field by field: the zeros come back, while the three places still come
    // from the options.
    EXPECT_EQ(formatNumber("1.2", FormatOverrides{std::nullopt, std::nullopt, true}), "1.200");
}

TEST_F(Format, EmptyNullAndBadInput) {
    EXPECT_EQ(formatNumber(""), "");
    EXPECT_EQ(formatJsonNumber(nullptr), "");
    EXPECT_EQ(formatJsonNumber(0.8), "0.80");
    EXPECT_EQ(formatJsonNumber(7), "7.00");
    EXPECT_THROW(formatNumber("abc"), CalcError);
    // A boolean is refused, not read as 1 or 0; only null and empty text give an empty result.
    EXPECT_THROW(formatJsonNumber(true), CalcError);
}

TEST_F(Format, ResultsFollowThePressureMainUnit) {
    nlohmann::ordered_json state = {
        {"S_压力主单位", "KPa"},
        {"S_流速_ms", "1.2345"},
        {"S_沿程水头损失_mpa", "0.0123"},
        {"S_沿程水头损失_kpa", "12.3"},
        {"S_单位长度水头损失_mh2om", "0.5"},
        {"S_单位长度水头损失_kpam", "4.9"},
    };
    // The keys here decide what is filled. A key is looked up in state as it stands or with the
    // suffix of the main pressure unit, so KPa picks the _kpa and _kpam entries; a key with no
    // source keeps its value.
    nlohmann::ordered_json result = {
        {"S_流速_ms", ""}, {"S_沿程水头损失", ""}, {"S_单位长度水头损失", ""}, {"S_不存在", "keep"}};
    formatResults(state, result);
    EXPECT_EQ(result["S_流速_ms"], "1.23");
    EXPECT_EQ(result["S_沿程水头损失"], "12.30");
    EXPECT_EQ(result["S_单位长度水头损失"], "4.90");
    EXPECT_EQ(result["S_不存在"], "keep");

    state["S_压力主单位"] = "mH2O";
    // The second call works on the already filled object, so whatever it can't find keeps the text
    // of the first.
    formatResults(state, result);
    EXPECT_EQ(result["S_单位长度水头损失"], "0.50");
    EXPECT_EQ(result["S_沿程水头损失"], "12.30");  // no mH2O variant: left as it was
    EXPECT_EQ(result.begin().key(), "S_流速_ms");  // order kept
}

}  // namespace
}  // namespace aq
