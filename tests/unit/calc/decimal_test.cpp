#include "calc/decimal.h"

#include <gtest/gtest.h>

#include <cmath>

#include "calc/errors.h"
#include "decimal_literal.h"

namespace aq {
namespace {

using test::D;

TEST(DecimalText, ReadsAndWritesBothForms) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"0", "0"},
        {"-0", "0"},
        {"1.50", "1.5"},
        {"-1.50", "-1.5"},
        {".5", "0.5"},
        {"5.", "5"},
        {"+7", "7"},
        {"1E3", "1000"},
        {"0.000001", "0.000001"},
        {"0.0000001", "1e-7"},
        {"1.5e-8", "1.5e-8"},
        {"100000000000000000000", "100000000000000000000"},
        {"1e21", "1e+21"},
        {"2.3e21", "2.3e+21"},
        {"-123.456e-10", "-1.23456e-8"},
        {"000123.4500", "123.45"},
        {"9999999999999999999", "9999999999999999999"},
        {"18446744073709551615", "18446744073709551615"},
        {"18446744073709551616", "18446744073709551616"},
        {"0.00000000000000000012345678901234567890", "1.234567890123456789e-19"},
        {"12345678901234567890123456789", "1.2345678901234567890123456789e+28"},
        {"NaN", "NaN"},
        {"Infinity", "Infinity"},
        {"-Infinity", "-Infinity"},
        {"1e9000000000000001", "Infinity"},
        {"1e-9000000000000001", "0"},
        {"-1.35e99999999999999999999999999999999", "-Infinity"},
        {"1.35e-99999999999999999999999999999999", "0"},
    };
    for (const auto& c : cases) EXPECT_EQ(D(c.in).toString(), c.out) << c.in;
}

TEST(DecimalText, RejectsWhatIsNotANumber) {
    for (const char* bad : {"", "abc", "1e", "1.2.3", " 1", "1 ", "--1", "0x10", ".", "e5", "1e+", "inf", "nan"}) {
        EXPECT_THROW(Decimal{bad}, CalcError) << bad;
        EXPECT_FALSE(Decimal::parse(bad).has_value()) << bad;
    }
}

TEST(DecimalDouble, GoesThroughShortestRoundTripText) {
    EXPECT_EQ(Decimal::fromDouble(0.8), D("0.8"));
    EXPECT_EQ(Decimal::fromDouble(0.1 + 0.2).toString(), "0.30000000000000004");
    EXPECT_EQ(Decimal::fromDouble(1e21).toString(), "1e+21");
    EXPECT_EQ(Decimal::fromDouble(-1e-7).toString(), "-1e-7");
    EXPECT_TRUE(Decimal::fromDouble(std::nan("")).isNaN());
    EXPECT_EQ(Decimal::fromDouble(-HUGE_VAL).toString(), "-Infinity");
    EXPECT_TRUE(Decimal::fromDouble(-0.0).isNegative());
    EXPECT_EQ(D("0.12345678901234567891").toDouble(), 0.12345678901234568);
    EXPECT_EQ(D("1e400").toDouble(), HUGE_VAL);
    EXPECT_EQ(D("-2.5e-3").toDouble(), -0.0025);
}

TEST(DecimalCompare, IsExactAndLeavesNaNUnordered) {
    EXPECT_EQ(D("1.0"), D("1"));
    EXPECT_EQ(D("-0"), D("0"));
    EXPECT_LT(D("0.30000000000000000001"), D("0.30000000000000000002"));
    EXPECT_LT(D("-5"), D("-4.99999999999999999999999"));
    EXPECT_GT(D("1e-100"), D("-1e100"));
    EXPECT_LT(D("12345678901234567890123"), D("1.2345678901234567890124e22"));
    EXPECT_LT(D("-Infinity"), D("-1e1000"));
    EXPECT_GT(D("Infinity"), D("1e1000"));
    EXPECT_FALSE(D("NaN") == D("NaN"));
    EXPECT_FALSE(D("NaN") < D("1"));
    EXPECT_FALSE(D("NaN") >= D("1"));
    EXPECT_TRUE(D("-0").isZero());
    EXPECT_TRUE(D("-0.001").isNegative());
}

// The nine modes at the digit they decide, with ties, near-ties and carries.
TEST(DecimalRounding, EveryModeAtOneDigit) {
    struct Case {
        const char* value;
        const char* expected[9];  // Up, Down, Ceil, Floor, HalfUp, HalfDown, HalfEven, HalfCeil, HalfFloor
    } cases[] = {
        {"2.5", {"3", "2", "3", "2", "3", "2", "2", "3", "2"}},
        {"-2.5", {"-3", "-2", "-2", "-3", "-3", "-2", "-2", "-2", "-3"}},
        {"3.5", {"4", "3", "4", "3", "4", "3", "4", "4", "3"}},
        {"2.4", {"3", "2", "3", "2", "2", "2", "2", "2", "2"}},
        {"-2.6", {"-3", "-2", "-2", "-3", "-3", "-3", "-3", "-3", "-3"}},
        {"2.50000000000000000000001", {"3", "2", "3", "2", "3", "3", "3", "3", "3"}},
        {"9.5", {"10", "9", "10", "9", "10", "9", "10", "10", "9"}},
        {"7", {"7", "7", "7", "7", "7", "7", "7", "7", "7"}},
    };
    for (const auto& c : cases) {
        for (int m = 0; m < 9; ++m) {
            Context ctx{1, static_cast<Rounding>(m)};
            EXPECT_EQ(round(D(c.value), ctx).toString(), c.expected[m]) << c.value << " mode " << m;
        }
    }
}

TEST(DecimalArithmetic, RoundsTheExactResultOnce) {
    struct Case {
        const char* a;
        char op;
        const char* b;
        int precision;
        Rounding mode;
        const char* expected;
    } cases[] = {
        {"1", '/', "3", 20, Rounding::HalfUp, "0.33333333333333333333"},
        {"2", '/', "3", 20, Rounding::HalfUp, "0.66666666666666666667"},
        {"2", '/', "3", 20, Rounding::Down, "0.66666666666666666666"},
        {"-2", '/', "3", 20, Rounding::Floor, "-0.66666666666666666667"},
        {"1", '/', "8", 2, Rounding::HalfEven, "0.12"},
        {"1", '/', "8", 2, Rounding::HalfUp, "0.13"},
        {"0.1", '+', "0.2", 20, Rounding::HalfUp, "0.3"},
        {"1e30", '+', "1e-30", 20, Rounding::Up, "1.0000000000000000001e+30"},
        {"1e30", '+', "1e-30", 20, Rounding::HalfUp, "1e+30"},
        {"1e30", '-', "1e-30", 20, Rounding::Down, "9.9999999999999999999e+29"},
        {"1e30", '-', "1e-30", 20, Rounding::HalfUp, "1e+30"},
        {"-1e30", '-', "1e-9000", 20, Rounding::Floor, "-1.0000000000000000001e+30"},
        {"12345678901234567890123", '+', "0", 20, Rounding::HalfUp, "1.234567890123456789e+22"},
        {"5", '-', "5", 20, Rounding::HalfUp, "0"},
        {"1.1", '*', "1.1", 20, Rounding::HalfUp, "1.21"},
        {"99999", '*', "99999", 3, Rounding::HalfUp, "10000000000"},
        {"123456789", '*', "987654321", 20, Rounding::HalfUp, "121932631112635269"},
        {"1", '/', "7", 5, Rounding::Ceil, "0.14286"},
        {"-1", '/', "7", 5, Rounding::Ceil, "-0.14285"},
    };
    for (const auto& c : cases) {
        Context ctx{c.precision, c.mode};
        Decimal r;
        switch (c.op) {
            case '+':
                r = add(D(c.a), D(c.b), ctx);
                break;
            case '-':
                r = subtract(D(c.a), D(c.b), ctx);
                break;
            case '*':
                r = multiply(D(c.a), D(c.b), ctx);
                break;
            default:
                r = divide(D(c.a), D(c.b), ctx);
                break;
        }
        EXPECT_EQ(r.toString(), c.expected) << c.a << c.op << c.b;
    }
}

TEST(DecimalArithmetic, SpecialValues) {
    Context ctx;
    EXPECT_TRUE(divide(D("0"), D("0"), ctx).isNaN());
    EXPECT_EQ(divide(D("-1"), D("0"), ctx).toString(), "-Infinity");
    EXPECT_EQ(divide(D("1"), D("Infinity"), ctx).toString(), "0");
    EXPECT_TRUE(add(D("Infinity"), D("-Infinity"), ctx).isNaN());
    EXPECT_TRUE(multiply(D("Infinity"), D("0"), ctx).isNaN());
    EXPECT_TRUE(add(D("NaN"), D("1"), ctx).isNaN());
    EXPECT_EQ(multiply(D("1e8000000000000000"), D("1e8000000000000000"), ctx).toString(), "Infinity");
}

TEST(DecimalFixedContext, OperatorsUseTwentyDigitsHalfUp) {
    EXPECT_EQ((D("2") / D("3")).toString(), "0.66666666666666666667");
    EXPECT_EQ((D("1") + D("1e-25")).toString(), "1");
    EXPECT_EQ((D("0.5") * D("0.5")).toString(), "0.25");
    EXPECT_EQ((D("1") - D("0.99999999999999999999999")).toString(), "1e-23");
    EXPECT_EQ(D("0.5").acos().toString(), "1.0471975511965977462");
}

TEST(DecimalPlaces, ToFixedFloorAndCeil) {
    struct Case {
        const char* value;
        int dp;
        const char* expected;
    } cases[] = {
        {"1.5", 2, "1.50"},
        {"1.005", 2, "1.01"},
        {"99.995", 2, "100.00"},
        {"-0.001", 2, "-0.00"},
        {"-0", 2, "0.00"},
        {"0.5", 0, "1"},
        {"-2.5", 0, "-3"},
        {"0.0049", 2, "0.00"},
        {"1e21", 2, "1000000000000000000000.00"},
        {"1.5e-8", 9, "0.000000015"},
        {"123.456", 0, "123"},
        {"NaN", 2, "NaN"},
        {"-Infinity", 2, "-Infinity"},
    };
    for (const auto& c : cases) EXPECT_EQ(D(c.value).toFixed(c.dp), c.expected) << c.value << " dp " << c.dp;
    EXPECT_EQ(D("-1.5").floor().toString(), "-2");
    EXPECT_EQ(D("-1.5").ceil().toString(), "-1");
    EXPECT_EQ(D("1e-30").floor().toString(), "0");
    EXPECT_EQ(D("1e-30").ceil().toString(), "1");
    EXPECT_EQ(D("123.456").toSignificantDigits(2).toString(), "120");
    EXPECT_EQ(D("0.000000012345").toSignificantDigits(2).toString(), "1.2e-8");
    EXPECT_THROW(D("1").toSignificantDigits(0), CalcError);
    EXPECT_THROW(D("1").toFixed(-1), CalcError);
    EXPECT_THROW(D("8999999e79999999999").toFixed(2), CalcError);
}

}  // namespace
}  // namespace aq
