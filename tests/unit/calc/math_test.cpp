/*
 * Checks powers, roots, logarithms, exponentials and trigonometric functions of Decimal against
 * known digits. Each call takes a Context of precision and rounding mode, and the result is
 * compared as text, so one wrong last digit fails. The tables cover exact results, irrational
 * ones, powers of very different size and precision, and arguments at or past the edge of a
 * function's domain.
 */
#include <gtest/gtest.h>

#include <array>

#include "calc/decimal.h"
#include "decimal_literal.h"

namespace aq {
namespace {

using test::D;

// Results that are exact decimals must come out exact in every mode, even
// though they are computed through binary enclosures.
TEST(DecimalMath, ExactResultsInEveryMode) {
    struct Case {
        const char* what;
        // The lambdas capture nothing and so convert to plain function pointers; each calculation
        // runs in the loop below, not while the table is built.
        Decimal (*fn)();
        const char* expected;
    } cases[] = {
        {"4**0.5",
         [] {
             // Up is the harsh mode for an exact result: the least excess left in the working
             // value would give 2.0000000000000000001.
             return power(D("4"), D("0.5"), Context{20, Rounding::Up});
         },
         "2"},
        {"4**0.5 down",
         [] {
             // Down is the opposite trap: a working value just under 2 would be cut to
             // 1.9999999999999999999.
             return power(D("4"), D("0.5"), Context{20, Rounding::Down});
         },
         "2"},
        {"0.25**0.5",
         [] {
             return power(D("0.25"), D("0.5"), Context{20, Rounding::Ceil});
         },
         "0.5"},
        {"100**1.5",
         [] {
             return power(D("100"), D("1.5"), Context{20, Rounding::Floor});
         },
         "1000"},
        {"32**0.2",
         [] {
             // 0.2 is exactly one fifth in decimal but has no finite binary form, so the fifth
             // root must be recognised from the decimal exponent.
             return power(D("32"), D("0.2"), Context{20, Rounding::Up});
         },
         "2"},
        {"16**-0.25",
         [] {
             return power(D("16"), D("-0.25"), Context{20, Rounding::Down});
         },
         "0.5"},
        {"1e-200**0.5",
         [] {
             // Only the exponent is halved here; the coefficient stays 1.
             return power(D("1e-200"), D("0.5"), Context{20, Rounding::Up});
         },
         "1e-100"},
        {"2**-10",
         [] {
             return power(D("2"), D("-10"), Context{20, Rounding::Up});
         },
         "0.0009765625"},
        {"(-2)**3",
         [] {
             // A negative base is allowed with an integer exponent, and an odd one keeps the sign.
             return power(D("-2"), D("3"), Context{20, Rounding::Up});
         },
         "-8"},
        {"1.5**2 p2 up",
         [] {
             // The exact square is 2.25. At two digits Up gives 2.3, while HalfEven in the next
             // case sees a tie and keeps the even 2.2.
             return power(D("1.5"), D("2"), Context{2, Rounding::Up});
         },
         "2.3"},
        {"1.5**2 p2 even",
         [] {
             return power(D("1.5"), D("2"), Context{2, Rounding::HalfEven});
         },
         "2.2"},
        {"6.25**0.5 p1 even",
         [] {
             // The root is exactly 2.5, a tie at one digit: HalfEven goes to 2 and HalfUp to 3. An
             // inexact 2.5 would fall on one side and lose the tie. The squareRoot cases below
             // must agree with power.
             return power(D("6.25"), D("0.5"), Context{1, Rounding::HalfEven});
         },
         "2"},
        {"sqrt 6.25 p1 even",
         [] {
             return squareRoot(D("6.25"), Context{1, Rounding::HalfEven});
         },
         "2"},
        {"sqrt 6.25 p1 half-up",
         [] {
             return squareRoot(D("6.25"), Context{1, Rounding::HalfUp});
         },
         "3"},
        {"sqrt 1e-100",
         [] {
             return squareRoot(D("1e-100"), Context{20, Rounding::Up});
         },
         "1e-50"},
        {"log(8,2)",
         [] {
             // The second argument is the base.
             return logBase(D("8"), D("2"), Context{20, Rounding::Up});
         },
         "3"},
        {"log(2,4)",
         [] {
             return logBase(D("2"), D("4"), Context{20, Rounding::Down});
         },
         "0.5"},
        {"log(4,0.5)",
         [] {
             // Up means away from zero, so an error in the working value would show as
             // -2.0000000000000000001.
             return logBase(D("4"), D("0.5"), Context{20, Rounding::Up});
         },
         "-2"},
        {"log(0.001,100)",
         [] {
             // Both arguments are powers of ten, -3 and 2, and the quotient -1.5 is exact although
             // neither natural logarithm is.
             return logBase(D("0.001"), D("100"), Context{20, Rounding::Ceil});
         },
         "-1.5"},
        {"lg 1000",
         [] {
             return log10(D("1000"), Context{20, Rounding::Up});
         },
         "3"},
        {"lg 0.001",
         [] {
             return log10(D("0.001"), Context{20, Rounding::Floor});
         },
         "-3"},
        {"ln 1",
         [] {
             return naturalLog(D("1"), Context{20, Rounding::Up});
         },
         "0"},
        {"exp 0",
         [] {
             return exponential(D("0"), Context{20, Rounding::Up});
         },
         "1"},
        {"acos 1",
         [] {
             return arcCosine(D("1"), Context{20, Rounding::Up});
         },
         "0"},
        {"sin 0",
         [] {
             return sine(D("0"), Context{20, Rounding::Up});
         },
         "0"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.fn().toString(), c.expected) << c.what;
}

TEST(DecimalMath, TranscendentalValuesCorrectlyRounded) {
    Context halfUp{20, Rounding::HalfUp};
    struct Case {
        const char* what;
        // Computed while the table is built, unlike the function pointers of the test above.
        Decimal value;
        // The exponent in "3**(1/3)" is sixteen digits of text, not a third, so the result leaves
        // the cube root of 3, 1.4422495703074083823, in its last digits. In the last row (1 +
        // 1e-19)**1e19 falls short of e by about 1.4e-19, so it ends in 352 where "exp 1" ends in
        // 354.
        const char* expected;
    } cases[] = {
        {"sqrt 2", squareRoot(D("2"), halfUp), "1.4142135623730950488"},
        {"sqrt 2 up", squareRoot(D("2"), Context{20, Rounding::Up}), "1.4142135623730950489"},
        {"2**0.5", power(D("2"), D("0.5"), halfUp), "1.4142135623730950488"},
        {"3**(1/3)", power(D("3"), D("0.3333333333333333"), halfUp), "1.4422495703074083295"},
        {"0.05**-4.87", power(D("0.05"), D("-4.87"), halfUp), "2167784.361209357788"},
        {"ln 2", naturalLog(D("2"), halfUp), "0.69314718055994530942"},
        {"lg 2", log10(D("2"), halfUp), "0.30102999566398119521"},
        {"exp 1", exponential(D("1"), halfUp), "2.7182818284590452354"},
        {"sin 1", sine(D("1"), halfUp), "0.84147098480789650665"},
        {"cos 1", cosine(D("1"), halfUp), "0.5403023058681397174"},
        {"tan 1", tangent(D("1"), halfUp), "1.5574077246549022305"},
        {"asin 1", arcSine(D("1"), halfUp), "1.5707963267948966192"},
        {"atan 1", arcTangent(D("1"), halfUp), "0.78539816339744830962"},
        {"acos 0.5", arcCosine(D("0.5"), halfUp), "1.0471975511965977462"},
        {"exp 10 p5", exponential(D("10"), Context{5, Rounding::HalfUp}), "22026"},
        {"1.0000000000000000001**1e19", power(D("1.0000000000000000001"), D("1e19"), halfUp), "2.7182818284590452352"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.value.toString(), c.expected) << c.what;
}

// Non-integer powers come from one rounded power widened by the error of its
// rounded inputs; the widening grows with |y ln x|, and near x = 1 and at high
// precision other paths take over. Expected values from decimal.js.
TEST(DecimalMath, NonIntegerPowersAcrossTheEnclosurePaths) {
    struct Case {
        const char* x;
        const char* y;
        // Runs from 5 to 300 digits, so the working precision has to follow the request.
        int precision;
        Rounding rounding;
        // The two rows for 0.0511 differ by one in the last digit: Up and Down enclose the true
        // value. For 3 the exponent exceeds 1 by 1e-25, which adds 3 ln 3 * 1e-25, about
        // 3.2958e-25; losing that tail would give plain 3.
        const char* expected;
    } cases[] = {
        {"1.0000001", "0.37", 20, Rounding::HalfUp, "1.0000000369999988345"},
        {"0.9999999999", "-123.5", 20, Rounding::HalfUp, "1.0000000123500000769"},
        {"0.0511", "-4.87", 20, Rounding::Up, "1949800.6747374950136"},
        {"0.0511", "-4.87", 20, Rounding::Down, "1949800.6747374950135"},
        {"130", "-1.85", 40, Rounding::HalfEven, "0.00012280181854741739516749596454635589152"},
        {"7.5", "-0.333", 5, Rounding::Floor, "0.51121"},
        {"123456.789", "2.5", 25, Rounding::Ceil, "5355344863124.799834326005"},
        {"1e-30", "0.37", 20, Rounding::HalfUp, "7.9432823472428150207e-12"},
        {"3", "1.0000000000000000000000001", 30, Rounding::HalfUp, "3.00000000000000000000000032958"},
        {"2", "0.5", 300, Rounding::HalfUp,
         "1.41421356237309504880168872420969807856967187537694807317667973799073247846210703885038753432764157273"
         "501384623091229702492483605585073721264412149709993583141322266592750559275579995050115278206057147010"
         "955997160597027453459686201472851741864088919860955232923048430871432145083976260362799525140799"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(power(D(c.x), D(c.y), Context{c.precision, c.rounding}).toString(), c.expected)
            << c.x << "**" << c.y << " p" << c.precision;
}

// x**0.5 is the square root, rounded once in every mode (Up, Down, Ceil,
// Floor, then the five half modes). Expected values from decimal.js.
TEST(DecimalMath, PowerOneHalfIsTheSquareRootInEveryMode) {
    struct Case {
        const char* x;
        int precision;
        // Indexed by the numeric value of Rounding, so reordering that enum breaks the table. The
        // roots are positive and irrational: Up equals Ceil, Down equals Floor, and the half modes
        // agree because no tie can occur. The root of 0.005 continues 0.0707106781186547524400...,
        // so rounding down leaves a final zero that the text drops, while rounding up ends in 441.
        std::array<const char*, 9> expected;
    } cases[] = {
        {"600",
         20,
         {"24.494897427831780982", "24.494897427831780981", "24.494897427831780982", "24.494897427831780981",
          "24.494897427831780982", "24.494897427831780982", "24.494897427831780982", "24.494897427831780982",
          "24.494897427831780982"}},
        {"0.005",
         20,
         {"0.070710678118654752441", "0.07071067811865475244", "0.070710678118654752441", "0.07071067811865475244",
          "0.07071067811865475244", "0.07071067811865475244", "0.07071067811865475244", "0.07071067811865475244",
          "0.07071067811865475244"}},
        {"2e-7",
         5,
         {"0.00044722", "0.00044721", "0.00044722", "0.00044721", "0.00044721", "0.00044721", "0.00044721",
          "0.00044721", "0.00044721"}},
        {"12345678901234567890123",
         30,
         {"111111110611.111109936109050269", "111111110611.111109936109050268", "111111110611.111109936109050269",
          "111111110611.111109936109050268", "111111110611.111109936109050268", "111111110611.111109936109050268",
          "111111110611.111109936109050268", "111111110611.111109936109050268", "111111110611.111109936109050268"}},
    };
    for (const auto& c : cases)
        for (int mode = 0; mode < 9; ++mode)
            EXPECT_EQ(power(D(c.x), D("0.5"), Context{c.precision, static_cast<Rounding>(mode)}).toString(),
                      c.expected[static_cast<size_t>(mode)])
                << c.x << " mode " << mode;
}

TEST(DecimalMath, DomainEdges) {
    Context ctx;
    // The exponent is not an integer, so a negative base has no real power, even though -8 has the
    // cube root -2.
    EXPECT_TRUE(power(D("-8"), D("0.3333333333333333"), ctx).isNaN());
    EXPECT_EQ(power(D("0"), D("-1"), ctx).toString(), "Infinity");
    EXPECT_EQ(power(D("0"), D("0"), ctx).toString(), "1");
    // Not 1, as the C library's pow would answer.
    EXPECT_TRUE(power(D("1"), D("Infinity"), ctx).isNaN());
    // Exponents stop at 9000000000000000 in size; past that a result becomes Infinity, or zero
    // when it is too small, as in the next case.
    EXPECT_EQ(power(D("10"), D("1e17"), ctx).toString(), "Infinity");
    EXPECT_EQ(power(D("0.5"), D("1e17"), ctx).toString(), "0");
    // Written out, this exponent has thirty trillion digits, so the outcome must be settled from
    // its size without expanding it.
    EXPECT_EQ(power(D("782020"), D("1e30000000000000"), ctx).toString(), "Infinity");
    // The exponent is a multiple of ten and therefore even, which decides the sign.
    EXPECT_EQ(power(D("-1"), D("1e30000000000000"), ctx).toString(), "1");
    // Close to e**10. Rounding the base to a double first would make it 1 and the power 1.
    EXPECT_EQ(power(D("1.0000000000000000001"), D("1e20"), ctx).toString(), "22026.465794806716506");
    EXPECT_EQ(naturalLog(D("0"), ctx).toString(), "-Infinity");
    EXPECT_TRUE(naturalLog(D("-1"), ctx).isNaN());
    EXPECT_TRUE(squareRoot(D("-1"), ctx).isNaN());
    // Beyond the domain by 1e-19, a step that a double can't tell from 1.
    EXPECT_TRUE(arcSine(D("1.0000000000000000001"), ctx).isNaN());
    // Base 1 would mean dividing by ln 1, which is zero.
    EXPECT_TRUE(logBase(D("2"), D("1"), ctx).isNaN());
    EXPECT_TRUE(sine(D("Infinity"), ctx).isNaN());
    EXPECT_EQ(exponential(D("-Infinity"), ctx).toString(), "0");
    EXPECT_EQ(exponential(D("1e17"), ctx).toString(), "Infinity");
}

}  // namespace
}  // namespace aq
