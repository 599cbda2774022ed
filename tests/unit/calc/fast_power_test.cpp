#include "calc/fast_power.h"

#include <gtest/gtest.h>
#include <mpfr.h>

#include <array>
#include <random>
#include <string>

#include "calc/decimal.h"
#include "decimal_literal.h"

namespace aq {
namespace {

using test::D;

// Owns one mpfr_t at 640 bits, far beyond anything the estimate is held to.
struct Big {
    mpfr_t v;
    Big() { mpfr_init2(v, 640); }
    explicit Big(const Decimal& d) : Big() { mpfr_set_str(v, d.toString().c_str(), 10, MPFR_RNDN); }
    Big(const Big&) = delete;
    Big& operator=(const Big&) = delete;
    ~Big() { mpfr_clear(v); }
};

// x^y correctly rounded to ctx by way of 150 digits, which settle every
// case here that is not exact, and the exact ones are exact in binary too.
Decimal reference(const Decimal& x, const Decimal& y, const Context& ctx) {
    Big bx(x), by(y), r;
    mpfr_pow(r.v, bx.v, by.v, MPFR_RNDN);
    char* digits = nullptr;
    mpfr_asprintf(&digits, "%.150Re", r.v);
    Decimal d(digits);
    mpfr_free_str(digits);
    return round(d, ctx);
}

struct Generator {
    std::mt19937_64 rng{20261216};

    int between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
    std::string digits(int n) {
        std::string s(1, static_cast<char>('1' + between(0, 8)));
        for (int i = 1; i < n; ++i) s += static_cast<char>('0' + between(0, 9));
        return s;
    }
    // Operands across the estimate's reach: long and short coefficients, the
    // ends of its exponent table, bases next to one, exponents far from one.
    std::pair<Decimal, Decimal> next() {
        std::string x, y;
        switch (between(0, 3)) {
            case 0:
                x = digits(between(1, 38)) + "e" + std::to_string(between(-60, 60) - 20);
                y = digits(between(1, 25)) + "e" + std::to_string(between(-25, 0));
                break;
            case 1:
                x = (between(0, 1) ? "1." + std::string(static_cast<size_t>(between(0, 15)), '0')
                                   : "0." + std::string(static_cast<size_t>(between(1, 15)), '9')) +
                    digits(between(1, 12));
                y = digits(between(1, 12)) + "e" + std::to_string(between(-5, 15));
                break;
            case 2:
                x = digits(between(1, 6)) + "e" + std::to_string(between(-4, 4));
                y = std::to_string(between(0, 99)) + "." + digits(between(1, 4));
                break;
            default:
                x = digits(between(1, 20)) + "e" + std::to_string(between(-30, 10));
                y = "0." + digits(between(1, 20));
                break;
        }
        if (between(0, 1)) y = "-" + y;
        return {D(x.c_str()), D(y.c_str())};
    }
};

// The error analysis in numbers: the estimate is never further from x^y
// than its stated bound, which the rounding then widens sixteen times.
TEST(FastPower, EstimateStaysWithinItsBound) {
    Generator gen;
    int checked = 0;
    double worst = 0;
    for (int i = 0; i < 20000; ++i) {
        auto [x, y] = gen.next();
        auto est = estimatePower(x, y);
        if (!est) continue;
        ++checked;
        Big bx(x), by(y), truth, got, err;
        mpfr_pow(truth.v, bx.v, by.v, MPFR_RNDN);
        mpfr_set_d(got.v, est->value.hi, MPFR_RNDN);
        mpfr_add_d(got.v, got.v, est->value.lo, MPFR_RNDN);
        mpfr_sub(err.v, got.v, truth.v, MPFR_RNDN);
        mpfr_div(err.v, err.v, truth.v, MPFR_RNDN);
        double rel = std::fabs(mpfr_get_d(err.v, MPFR_RNDU));
        worst = std::max(worst, rel / est->bound);
        ASSERT_LE(rel, est->bound) << x.toString() << "**" << y.toString();
    }
    EXPECT_GT(checked, 10000);
    RecordProperty("worst_error_over_bound", std::to_string(worst));
}

// Whatever the fast route answers is the correctly rounded value, in every mode
// and at every precision it takes.
TEST(FastPower, AnswersAreCorrectlyRounded) {
    Generator gen;
    int answered = 0;
    for (int i = 0; i < 20000; ++i) {
        auto [x, y] = gen.next();
        Context ctx{gen.between(1, 24), static_cast<Rounding>(gen.between(0, 8))};
        auto r = fastPower(x, y, ctx);
        if (!r) continue;
        ++answered;
        ASSERT_EQ(r->toString(), reference(x, y, ctx).toString())
            << x.toString() << "**" << y.toString() << " p" << ctx.precision << " mode "
            << static_cast<int>(ctx.rounding);
    }
    EXPECT_GT(answered, 10000);
}

// Values on or a hair beside a rounding boundary: the enclosure must decline
// the undecidable ones and the slower routes answer; all nine modes in the
// order Up, Down, Ceil, Floor, HalfUp, HalfDown, HalfEven, HalfCeil, HalfFloor.
TEST(FastPower, BesideRoundingBoundariesInEveryMode) {
    struct Case {
        const char* x;
        const char* y;
        int precision;
        std::array<const char*, 9> expected;
    } cases[] = {
        // 1.25^3, a tie at six digits.
        {"1.5625",
         "1.5",
         6,
         {"1.95313", "1.95312", "1.95313", "1.95312", "1.95313", "1.95312", "1.95312", "1.95313", "1.95312"}},
        // 1.953125 (1 + 1.5e-25): just above the tie.
        {"1.5625000000000000000000001",
         "1.5",
         6,
         {"1.95313", "1.95312", "1.95313", "1.95312", "1.95313", "1.95313", "1.95313", "1.95313", "1.95313"}},
        // 1.953125 (1 - 1.5e-25): just below it.
        {"1.5624999999999999999999999",
         "1.5",
         6,
         {"1.95313", "1.95312", "1.95313", "1.95312", "1.95312", "1.95312", "1.95312", "1.95312", "1.95312"}},
        // Exact: 8, 2 and 0.2 in every mode.
        {"4", "1.5", 20, {"8", "8", "8", "8", "8", "8", "8", "8", "8"}},
        {"1024", "0.1", 20, {"2", "2", "2", "2", "2", "2", "2", "2", "2"}},
        {"0.0016", "0.25", 20, {"0.2", "0.2", "0.2", "0.2", "0.2", "0.2", "0.2", "0.2", "0.2"}},
        // 2^(1e-30) = 1 + 6.9e-31: one either side of 1 at 20 digits.
        {"2", "1e-30", 20, {"1.0000000000000000001", "1", "1.0000000000000000001", "1", "1", "1", "1", "1", "1"}},
        // 0.5^(1e-30) = 1 - 6.9e-31.
        {"0.5", "1e-30", 20, {"1", "0.99999999999999999999", "1", "0.99999999999999999999", "1", "1", "1", "1", "1"}},
        // 1e50^13.5 = 1e675: beyond the estimate's reach, exact by the slow route.
        {"1e50",
         "13.5",
         20,
         {"1e+675", "1e+675", "1e+675", "1e+675", "1e+675", "1e+675", "1e+675", "1e+675", "1e+675"}},
    };
    for (const auto& c : cases)
        for (int mode = 0; mode < 9; ++mode)
            EXPECT_EQ(power(D(c.x), D(c.y), Context{c.precision, static_cast<Rounding>(mode)}).toString(),
                      c.expected[static_cast<size_t>(mode)])
                << c.x << "**" << c.y << " mode " << mode;
}

// Out of the estimate's reach it declines instead of guessing.
TEST(FastPower, DeclinesOutsideItsReach) {
    Context ctx;
    struct Case {
        const char* x;
        const char* y;
    } cases[] = {
        {"1e-70", "0.37"},                                     // exponent beyond the table
        {"1234567890123456789012345678901234567891", "0.37"},  // coefficient beyond two words
        {"1e50", "13.5"},                                      // |y ln x| beyond 600
        {"-2", "0.5"},
        {"0", "0.5"},
    };
    for (const auto& c : cases) EXPECT_FALSE(estimatePower(D(c.x), D(c.y))) << c.x << "**" << c.y;
    EXPECT_FALSE(fastPower(D("2"), D("0.37"), Context{25, Rounding::HalfUp}));
    EXPECT_TRUE(fastPower(D("2"), D("0.37"), ctx));
}

}  // namespace
}  // namespace aq
