// Coefficients of up to two machine words take their own arithmetic and text
// paths; these cases sit on the edges of those paths.
#include <gmp.h>
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "calc/decimal.h"
#include "calc/decimal_internal.h"
#include "decimal_literal.h"

namespace aq {
namespace {

using test::D;

// Lets one table or random loop mix operations by a character; anything other than the four listed
// divides.
Decimal apply(char op, const Decimal& a, const Decimal& b, const Context& ctx) {
    switch (op) {
        case '+':
            return add(a, b, ctx);
        case '-':
            return subtract(a, b, ctx);
        case '*':
            return multiply(a, b, ctx);
        case '^':
            return power(a, b, ctx);
        default:
            return divide(a, b, ctx);
    }
}

// The ties rest on short exact values: 1/8 is 0.125, so at two digits HalfEven keeps 0.12, while
// 3/8 = 0.375 goes to 0.38. For -0.125 HalfCeil gives -0.12 and HalfFloor -0.13, since these two
// look at the number line and not at the size.
TEST(SmallCoefficients, RoundTiesCarriesAndWordEdges) {
    struct Case {
        char op;
        const char* a;
        const char* b;
        int precision;
        Rounding mode;
        // Text without trailing zeros. The last rows sit on the exponent limit: 4e9000000000000000
        // times 2 still fits, 5e9000000000000000 times 2 carries into the next exponent and
        // becomes Infinity, and 1e-9000000000000000 over 7 drops to 0.
        const char* expected;
    } cases[] = {
        {'/', "2", "3", 20, Rounding::HalfUp, "0.66666666666666666667"},
        {'/', "1", "3", 20, Rounding::Up, "0.33333333333333333334"},
        {'/', "-2", "3", 20, Rounding::Ceil, "-0.66666666666666666666"},
        {'/', "-2", "3", 20, Rounding::Floor, "-0.66666666666666666667"},
        // Exact ties.
        {'/', "1", "8", 2, Rounding::HalfEven, "0.12"},
        {'/', "3", "8", 2, Rounding::HalfEven, "0.38"},
        {'/', "1", "8", 2, Rounding::HalfDown, "0.12"},
        {'/', "1", "8", 2, Rounding::HalfCeil, "0.13"},
        {'/', "-1", "8", 2, Rounding::HalfCeil, "-0.12"},
        {'/', "-1", "8", 2, Rounding::HalfFloor, "-0.13"},
        {'*', "0.5", "0.5", 1, Rounding::HalfEven, "0.2"},
        {'*', "0.5", "0.5", 1, Rounding::HalfUp, "0.3"},
        {'*', "-0.5", "0.5", 1, Rounding::Floor, "-0.3"},
        {'*', "-0.5", "0.5", 1, Rounding::HalfDown, "-0.2"},
        {'*', "3.5", "1", 1, Rounding::HalfEven, "4"},
        {'-', "1", "0.000000000000000000005", 20, Rounding::HalfUp, "1"},
        // A recurring quotient at 38 digits, the most the words hold, and at 39.
        {'/', "1", "7", 38, Rounding::HalfUp, "0.14285714285714285714285714285714285714"},
        {'/', "1", "7", 39, Rounding::HalfUp, "0.142857142857142857142857142857142857143"},
        {'/', "12345678901234567890123456789012345678", "7", 38, Rounding::HalfUp,
         "1.7636684144620811271604938270017636683e+36"},
        // Divisors on either side of one word.
        {'/', "1", "18446744073709551615", 20, Rounding::HalfUp, "5.4210108624275221703e-20"},
        {'/', "1", "18446744073709551616", 20, Rounding::HalfUp, "5.42101086242752217e-20"},
        // Rounding carries into a new digit.
        {'*', "9999999999", "9999999999", 5, Rounding::HalfUp, "100000000000000000000"},
        {'*', "9999999999999999999", "2", 19, Rounding::Up, "20000000000000000000"},
        {'+', "0.99999999999999999999", "0.00000000000000000001", 20, Rounding::HalfUp, "1"},
        {'+', "99999999999999999999", "0.5", 20, Rounding::HalfEven, "100000000000000000000"},
        // The largest product of two words: 39 digits.
        {'*', "18446744073709551615", "18446744073709551615", 39, Rounding::HalfUp,
         "3.40282366920938463426481119284349108225e+38"},
        {'*', "18446744073709551615", "18446744073709551615", 38, Rounding::HalfUp,
         "3.4028236692093846342648111928434910823e+38"},
        {'*', "18446744073709551615", "18446744073709551615", 38, Rounding::Down,
         "3.4028236692093846342648111928434910822e+38"},
        {'*', "99999999999999999999", "99999999999999999999", 20, Rounding::HalfUp, "9.9999999999999999998e+39"},
        // Exponents far from the coefficient.
        {'*', "1e-300", "1e-300", 20, Rounding::HalfUp, "1e-600"},
        {'/', "1", "1e300", 3, Rounding::HalfUp, "1e-300"},
        {'*', "4e9000000000000000", "2", 20, Rounding::HalfUp, "8e+9000000000000000"},
        {'*', "5e9000000000000000", "2", 20, Rounding::HalfUp, "Infinity"},
        {'/', "-5e9000000000000000", "0.5", 20, Rounding::HalfUp, "-Infinity"},
        {'/', "1e-8999999999999999", "7", 20, Rounding::HalfUp, "1.4285714285714285714e-9000000000000000"},
        {'/', "1e-9000000000000000", "7", 20, Rounding::HalfUp, "0"},
    };
    for (const auto& c : cases) {
        Decimal r = apply(c.op, D(c.a), D(c.b), Context{c.precision, c.mode});
        EXPECT_EQ(r.toString(), c.expected) << c.a << ' ' << c.op << ' ' << c.b << " at " << c.precision;
    }
}

// Both results need the exponent -9000000000000001, one below the smallest, and become zero. The
// sign still follows the operands, through a quotient and through a product.
TEST(SmallCoefficients, UnderflowKeepsTheSignOfZero) {
    Decimal r = divide(D("-1e-9000000000000000"), D("7"), Context{20, Rounding::HalfUp});
    EXPECT_TRUE(r.isZero());
    EXPECT_TRUE(r.isNegative());
    Decimal p = multiply(D("1e-9000000000000000"), D("-0.1"), Context{20, Rounding::HalfUp});
    EXPECT_TRUE(p.isZero());
    EXPECT_TRUE(p.isNegative());
}

TEST(SmallCoefficients, TextOnTheWordEdges) {
    struct Case {
        const char* in;
        const char* text;
        // Counted without trailing zeros, so 10000000000000000000 has one digit.
        int64_t digits;
        const char* fixed;  // the value times 10^-40, to 42 places
    } cases[] = {
        {"9999999999999999999", "9999999999999999999", 19, "0.000000000000000000000999999999999999999900"},
        {"18446744073709551615", "18446744073709551615", 20, "0.000000000000000000001844674407370955161500"},
        {"18446744073709551616", "18446744073709551616", 20, "0.000000000000000000001844674407370955161600"},
        {"10000000000000000000", "10000000000000000000", 1, "0.000000000000000000001000000000000000000000"},
        {"99999999999999999999999999999999999999", "9.9999999999999999999999999999999999999e+37", 38,
         "0.009999999999999999999999999999999999999900"},
        // 2^128 - 1 and 2^128.
        {"340282366920938463463374607431768211455", "3.40282366920938463463374607431768211455e+38", 39,
         "0.034028236692093846346337460743176821145500"},
        {"340282366920938463463374607431768211456", "3.40282366920938463463374607431768211456e+38", 39,
         "0.034028236692093846346337460743176821145600"},
        {"-18446744073709551615", "-18446744073709551615", 20, "-0.000000000000000000001844674407370955161500"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(D(c.in).toString(), c.text);
        EXPECT_EQ(D(c.in).digitCount(), c.digits) << c.in;
        // Appending e-40 moves the point and leaves the digits alone. Nineteen nines then follow
        // 21 zeros, and the two places past the fortieth are padding.
        EXPECT_EQ(D((std::string(c.in) + "e-40").c_str()).toFixed(42), c.fixed) << c.in;
    }
    EXPECT_EQ(D("-123.4560").toFixed(2), "-123.46");
    // The sign stays even when every digit is rounded away.
    EXPECT_EQ(D("-0.001").toFixed(2), "-0.00");
    EXPECT_EQ(D("5e3").toFixed(1), "5000.0");
}

// Coefficients of up to two words are held in the number, larger ones in
// GMP's limbs; copies and moves between the two kinds keep every value and
// leave a moved-from number fit to assign again.
TEST(SmallCoefficients, CopiesAndMovesAcrossTheTwoWordLimit) {
    // Zero, one word, 2^64 as the first value of two words, 2^128 - 1 as the last, 2^128 as the
    // first that needs limbs, and a 41-digit number. Pairing each with each covers every change of
    // storage, and also the same kind over itself.
    const char* texts[] = {"0",
                           "-7",
                           "18446744073709551616",
                           "3.40282366920938463463374607431768211455e+38",
                           "3.40282366920938463463374607431768211456e+38",
                           "-1.2345678901234567890123456789012345678901e-50"};
    for (const char* from : texts)
        for (const char* to : texts) {
            // The expected texts come from separate numbers, so damage done by a copy or a move
            // can't reach them.
            const std::string want = D(from).toString(), other = D(to).toString();
            Decimal src = D(from), dst = D(to);
            dst = src;
            EXPECT_EQ(dst.toString(), want) << from << " over " << to;
            EXPECT_EQ(src.toString(), want);
            Decimal moved = D(to);
            // The target already holds a value, whose storage has to be released or reused
            // correctly when the kinds differ.
            moved = std::move(dst);
            EXPECT_EQ(moved.toString(), want) << from << " moved over " << to;
            // dst has just been moved from; it must accept a new value.
            dst = D(to);
            EXPECT_EQ(dst.toString(), other);
            Decimal built(std::move(moved));
            EXPECT_EQ(built.toString(), want);
            moved = built;
            const Decimal& alias = moved;
            // Self-assignment through a reference: releasing the old storage before copying would
            // destroy the value.
            moved = alias;
            EXPECT_EQ(moved.toString(), want);
            // Adding the two copies reads both coefficients again, which would expose shared or
            // freed limbs. Sixty digits hold twice the 41-digit number, so both sides are exact.
            EXPECT_EQ(add(built, moved, Context{60, Rounding::HalfUp}).toString(),
                      multiply(D(from), D("2"), Context{60, Rounding::HalfUp}).toString());
        }
}

// In base 10 mpz_sizeinbase may be one too high and leaves out the sign and the terminator. Hence
// the two extra characters and the cut at the first null.
std::string digitsOf(const mpz_t z) {
    std::string s(mpz_sizeinbase(z, 10) + 2, '\0');
    mpz_get_str(s.data(), 10, z);
    s.resize(s.find('\0'));
    return s;
}

// The exact quotient or product rounded by plain rational arithmetic, as
// sign, coefficient without trailing zeros and exponent.
struct Exact {
    bool neg = false;
    std::string coefficient;
    // The value is the coefficient times ten to this power: 2.50 is 25 with exponent -2 + 1 = -1.
    int64_t exponent = 0;
};

// Works on exact fractions, scales the result until its whole part has as many digits as the
// precision, and rounds once from the exact remainder. The result must be finite and not zero:
// with zero the scaling loop would never reach its range. Division also needs a divisor other than
// zero.
Exact reference(char op, const Decimal& a, const Decimal& b, const Context& ctx) {
    mpq_t x, y, t;
    mpq_inits(x, y, t, nullptr);
    // Turns a Decimal into a fraction: the power of ten goes into the denominator for a negative
    // exponent and into the numerator otherwise. 25 with exponent -2 becomes 25/100.
    auto load = [](mpq_t q, const Decimal& d) {
        mpz_t p;
        mpz_init(p);
        mpz_ui_pow_ui(p, 10, static_cast<unsigned long>(d.exponent() < 0 ? -d.exponent() : d.exponent()));
        mpq_set_z(q, d.coefficient());
        if (d.exponent() < 0) {
            mpz_mul(mpq_denref(q), mpq_denref(q), p);
        } else {
            mpz_mul(mpq_numref(q), mpq_numref(q), p);
        }
        // GMP's rational functions expect lowest terms, and direct writes to the numerator or
        // denominator don't keep them: 25/100 must become 1/4.
        mpq_canonicalize(q);
        // The sign is taken from the number itself, apart from the coefficient.
        if (d.isNegative()) mpq_neg(q, q);
        mpz_clear(p);
    };
    load(x, a);
    load(y, b);
    if (op == '*') {
        mpq_mul(x, x, y);
    } else if (op == '^') {
        // b is a non-zero integer.
        long k = mpz_get_si(mpq_numref(y));
        auto n = static_cast<unsigned long>(k < 0 ? -k : k);
        // Numerator and denominator have no common factor, and their powers don't gain one, so no
        // reduction is needed here.
        mpz_pow_ui(mpq_numref(x), mpq_numref(x), n);
        mpz_pow_ui(mpq_denref(x), mpq_denref(x), n);
        if (k < 0) mpq_inv(x, x);
    } else {
        mpq_div(x, x, y);
    }
    Exact r;
    // The sign is noted before the absolute value is taken. Floor division of a negative number
    // would move away from zero and spoil the remainder used for rounding.
    r.neg = mpq_sgn(x) < 0;
    mpq_abs(x, x);
    // Scale to exactly `precision` digits before the point, starting near it.
    int64_t e = static_cast<int64_t>(mpz_sizeinbase(mpq_numref(x), 10)) -
                static_cast<int64_t>(mpz_sizeinbase(mpq_denref(x), 10)) - ctx.precision;
    mpz_t q, lo, hi, p;
    mpz_inits(q, lo, hi, p, nullptr);
    // The whole part must lie from 10^(precision - 1) up to, but not including, 10^precision.
    mpz_ui_pow_ui(lo, 10, static_cast<unsigned long>(ctx.precision - 1));
    mpz_ui_pow_ui(hi, 10, static_cast<unsigned long>(ctx.precision));
    // The starting exponent comes from digit counts that may be off, so it moves one step at a
    // time until the range fits. One exponent fits, so the steps can't go back and forth. For 1/8
    // at two digits it ends at e = -2, with t = 12.5 and q = 12.
    for (;;) {
        // Scaled from x afresh in every pass, so earlier factors don't pile up.
        mpq_set(t, x);
        mpz_ui_pow_ui(p, 10, static_cast<unsigned long>(e < 0 ? -e : e));
        if (e < 0) {
            mpz_mul(mpq_numref(t), mpq_numref(t), p);
        } else {
            mpz_mul(mpq_denref(t), mpq_denref(t), p);
        }
        mpq_canonicalize(t);
        mpz_fdiv_q(q, mpq_numref(t), mpq_denref(t));
        if (mpz_cmp(q, lo) < 0) {
            --e;
        } else if (mpz_cmp(q, hi) >= 0) {
            ++e;
        } else {
            break;
        }
    }
    // Fraction left over, against one half.
    mpq_t f, half;
    mpq_inits(f, half, nullptr);
    mpq_set_z(f, q);
    // What floor division left over, at least 0 and below 1. It is exact, so a true tie compares
    // equal to one half: 12.5 - 12 in the example of 1/8.
    mpq_sub(f, t, f);
    mpq_set_ui(half, 1, 2);
    int c = mpq_cmp(f, half);
    bool up = roundsAway(ctx.rounding, r.neg, mpq_sgn(f) == 0, c < 0 ? -1 : (c > 0 ? 1 : 0), mpz_odd_p(q));
    // This may reach one digit more, as 99 to 100, and needs no rescaling: the loop below reduces
    // it to 1 and raises the exponent by two.
    if (up) mpz_add_ui(q, q, 1);
    // Ends because q is at least 1; zero would be divisible by ten forever.
    while (mpz_divisible_ui_p(q, 10)) {
        mpz_divexact_ui(q, q, 10);
        ++e;
    }
    r.coefficient = digitsOf(q);
    r.exponent = e;
    mpq_clears(x, y, t, f, half, nullptr);
    mpz_clears(q, lo, hi, p, nullptr);
    return r;
}

// Random operands of 1 to 40 digits, most of them on either side of one and
// two words, against the rational reference in every rounding mode.
TEST(SmallCoefficients, AgreeWithExactRationalArithmetic) {
    // The fixed seed gives the same operands in every run, so a failure can be repeated.
    std::mt19937_64 gen(20261216);
    const char* edges[] = {"18446744073709551615",
                           "18446744073709551616",
                           "9999999999999999999",
                           "10000000000000000001",
                           "340282366920938463463374607431768211455",
                           "99999999999999999999999999999999999999",
                           "3",
                           "7",
                           "1"};
    // One draw in three takes a value at a word edge, the others 1 to 40 random digits. The first
    // digit is 1 to 9, so no operand is zero and the reference can always divide and scale.
    // Exponents run from -20 to 20.
    auto operand = [&]() {
        std::string s;
        if (gen() % 3 == 0) {
            s = edges[gen() % std::size(edges)];
        } else {
            auto n = 1 + gen() % 40;
            s = std::to_string(1 + gen() % 9);
            for (size_t i = 1; i < n; ++i) s += static_cast<char>('0' + gen() % 10);
        }
        if (gen() % 2) s = "-" + s;
        return D((s + "e" + std::to_string(static_cast<int>(gen() % 41) - 20)).c_str());
    };
    for (int i = 0; i < 20000; ++i) {
        char op = gen() % 2 ? '*' : '/';
        Decimal a = operand(), b = operand();
        // Values inside braces are evaluated from left to right, so the order of the random draws
        // is fixed. The modulus 9 covers the nine rounding modes.
        Context ctx{static_cast<int>(1 + gen() % 40), static_cast<Rounding>(gen() % 9)};
        Decimal got = apply(op, a, b, ctx);
        Exact want = reference(op, a, b, ctx);
        std::string coef = digitsOf(got.coefficient());
        // Compares the parts, not the text, so a coefficient that kept its trailing zeros fails
        // even where the value is equal. The first mismatch ends the test.
        ASSERT_TRUE(got.isNegative() == want.neg && coef == want.coefficient && got.exponent() == want.exponent)
            << a.toString() << ' ' << op << ' ' << b.toString() << " at " << ctx.precision << " mode "
            << static_cast<int>(ctx.rounding) << ": got " << got.toString() << ", want " << (want.neg ? "-" : "")
            << want.coefficient << "e" << want.exponent;
    }
}

// Integer powers of coefficients that fit in two words are worked there when
// the power fits too; the cases straddle that edge, against exact rationals.
TEST(SmallCoefficients, IntegerPowersAgreeWithExactRationals) {
    std::mt19937_64 gen(20261217);
    for (int i = 0; i < 20000; ++i) {
        // Three bases in four are short, with 1 to 6 digits, because only those stay within two
        // words over many exponents.
        auto n = gen() % 4 ? 1 + gen() % 6 : 1 + gen() % 40;
        std::string s = std::to_string(1 + gen() % 9);
        for (size_t j = 1; j < n; ++j) s += static_cast<char>('0' + gen() % 10);
        if (gen() % 2) s = "-" + s;
        Decimal a = D((s + "e" + std::to_string(static_cast<int>(gen() % 41) - 20)).c_str());
        // Up to the two-word limit of 128 bits, and past it.
        auto k = static_cast<long>(1 + gen() % (n <= 6 ? 130 : 12));
        // k starts at 1 before the sign is drawn, so it is never zero, as the reference requires.
        if (gen() % 2) k = -k;
        Decimal b = Decimal::fromInt(k);
        Context ctx{static_cast<int>(1 + gen() % 40), static_cast<Rounding>(gen() % 9)};
        Decimal got = apply('^', a, b, ctx);
        Exact want = reference('^', a, b, ctx);
        std::string coef = digitsOf(got.coefficient());
        ASSERT_TRUE(got.isNegative() == want.neg && coef == want.coefficient && got.exponent() == want.exponent)
            << a.toString() << " ** " << k << " at " << ctx.precision << " mode " << static_cast<int>(ctx.rounding)
            << ": got " << got.toString() << ", want " << (want.neg ? "-" : "") << want.coefficient << "e"
            << want.exponent;
    }
}

}  // namespace
}  // namespace aq
