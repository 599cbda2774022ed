// Powers, roots, logarithms, exponentials and trigonometry, correctly rounded
// to a decimal context. Exact results are found with integer arithmetic; all
// others are transcendental, so an MPFR enclosure that is narrowed until both
// ends round to the same decimal always ends.
#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>

#include "calc/decimal.h"
#include "calc/decimal_internal.h"
#include "calc/errors.h"
#include "calc/fast_power.h"

namespace aq {

namespace {

struct Mpfr {
    mpfr_t v;
    explicit Mpfr(mpfr_prec_t p) { mpfr_init2(v, std::max<mpfr_prec_t>(p, MPFR_PREC_MIN)); }
    Mpfr(const Mpfr&) = delete;
    Mpfr& operator=(const Mpfr&) = delete;
    ~Mpfr() { mpfr_clear(v); }
    operator __mpfr_struct*() { return v; }
    operator const __mpfr_struct*() const { return v; }
    __mpfr_struct* operator->() { return v; }
    const __mpfr_struct* operator->() const { return v; }
};

void widenExponentRange() {
    static thread_local bool done = false;
    if (!done) {
        mpfr_set_emin(mpfr_get_emin_min());
        mpfr_set_emax(mpfr_get_emax_max());
        done = true;
    }
}

// out = a * 10^n rounded in direction rnd (a > 0).
void scalePow10(mpfr_t out, const mpfr_t a, int64_t n, mpfr_rnd_t rnd) {
    if (n == 0) {
        mpfr_set(out, a, rnd);
        return;
    }
    uint64_t m = n < 0 ? static_cast<uint64_t>(-n) : static_cast<uint64_t>(n);
    if (m < 2000) {
        Mpz t;
        pow10(t, m);
        if (n > 0) {
            mpfr_mul_z(out, a, t, rnd);
        } else {
            mpfr_div_z(out, a, t, rnd);
        }
        return;
    }
    Mpfr t(mpfr_get_prec(out) + 64);
    bool up = rnd == MPFR_RNDU;
    // Round 10^m so that the final result keeps the requested direction.
    mpfr_rnd_t tr = (n > 0) == up ? MPFR_RNDU : MPFR_RNDD;
    mpfr_ui_pow_ui(t, 10, m, tr);
    if (n > 0) {
        mpfr_mul(out, a, t, rnd);
    } else {
        mpfr_div(out, a, t, rnd);
    }
}

// [lo, hi] encloses the finite value x.
void enclose(const Decimal& x, mpfr_t lo, mpfr_t hi) {
    if (x.isZero()) {
        mpfr_set_zero(lo, 1);
        mpfr_set_zero(hi, 1);
        return;
    }
    Mpfr c(static_cast<mpfr_prec_t>(mpz_sizeinbase(x.coefficient(), 2)));
    mpfr_set_z(c, x.coefficient(), MPFR_RNDN);  // exact
    scalePow10(lo, c, x.exponent(), MPFR_RNDD);
    scalePow10(hi, c, x.exponent(), MPFR_RNDU);
    if (x.isNegative()) {
        mpfr_swap(lo, hi);
        mpfr_neg(lo, lo, MPFR_RNDN);
        mpfr_neg(hi, hi, MPFR_RNDN);
    }
}

// out = x rounded to nearest at out's precision; true when exact. False is
// also returned, with out unset, for exponents too large for one rounding.
std::optional<bool> nearest(const Decimal& x, mpfr_t out) {
    int64_t e = x.exponent();
    if (e <= -2000 || e >= 2000) return std::nullopt;
    Mpfr c(static_cast<mpfr_prec_t>(mpz_sizeinbase(x.coefficient(), 2)));
    mpfr_set_z(c, x.coefficient(), MPFR_RNDN);  // exact
    int t;
    if (e == 0) {
        t = mpfr_set(out, c, MPFR_RNDN);
    } else {
        Mpz p;
        pow10(p, static_cast<uint64_t>(e < 0 ? -e : e));
        t = e > 0 ? mpfr_mul_z(out, c, p, MPFR_RNDN) : mpfr_div_z(out, c, p, MPFR_RNDN);
    }
    if (x.isNegative()) mpfr_neg(out, out, MPFR_RNDN);
    return t == 0;
}

struct Classified {
    Mpz floor;
    bool zero = false;
    int cmpHalf = 0;
};

// Splits a >= 0 into its floor and where its fraction lies against one half,
// read off the floor of 2a; a is doubled in place.
void classify(mpfr_t a, Classified& out) {
    mpfr_mul_2ui(a, a, 1, MPFR_RNDN);  // exact
    mpfr_get_z(out.floor, a, MPFR_RNDD);
    bool whole = mpfr_integer_p(a) != 0;
    bool odd = mpz_odd_p(out.floor.v);
    mpz_fdiv_q_2exp(out.floor, out.floor, 1);
    out.zero = !odd && whole;
    out.cmpHalf = odd ? (whole ? 0 : 1) : -1;
}

// The decimal every value of [lo, hi] rounds to, when there is one.
std::optional<Decimal> decide(const mpfr_t lo, const mpfr_t hi, const Context& ctx) {
    if (!mpfr_number_p(lo) || !mpfr_number_p(hi) || mpfr_zero_p(lo) || mpfr_zero_p(hi)) return std::nullopt;
    if (mpfr_sgn(lo) != mpfr_sgn(hi)) return std::nullopt;
    bool neg = mpfr_sgn(lo) < 0;
    mpfr_prec_t p = std::max(mpfr_get_prec(lo), mpfr_get_prec(hi)) + 64;
    Mpfr a(p), b(p);
    if (neg) {
        mpfr_neg(a, hi, MPFR_RNDN);
        mpfr_neg(b, lo, MPFR_RNDN);
    } else {
        mpfr_set(a, lo, MPFR_RNDN);
        mpfr_set(b, hi, MPFR_RNDN);
    }
    long exp2 = 0;
    double m = mpfr_get_d_2exp(&exp2, a, MPFR_RNDN);
    auto e10 =
        static_cast<int64_t>(std::floor(std::log10(m) + static_cast<long double>(exp2) * 0.30102999566398119521L));
    Mpz low, high;
    pow10(low, static_cast<uint64_t>(ctx.precision - 1));
    pow10(high, static_cast<uint64_t>(ctx.precision));
    Mpfr sa(p), sb(p);
    int64_t n = 0;
    bool placed = false;
    for (int i = 0; i < 4 && !placed; ++i) {
        n = ctx.precision - 1 - e10;
        scalePow10(sa, a, n, MPFR_RNDD);
        if (mpfr_cmp_z(sa, low) < 0) {
            --e10;
        } else if (mpfr_cmp_z(sa, high) >= 0) {
            ++e10;
        } else {
            placed = true;
        }
    }
    if (!placed) return std::nullopt;
    scalePow10(sb, b, n, MPFR_RNDU);
    if (mpfr_cmp_z(sb, high) >= 0) return std::nullopt;
    Classified ca, cb;
    classify(sa, ca);
    classify(sb, cb);
    if (roundsAway(ctx.rounding, neg, ca.zero, ca.cmpHalf, mpz_odd_p(ca.floor.v))) mpz_add_ui(ca.floor, ca.floor, 1);
    if (roundsAway(ctx.rounding, neg, cb.zero, cb.cmpHalf, mpz_odd_p(cb.floor.v))) mpz_add_ui(cb.floor, cb.floor, 1);
    if (mpz_cmp(ca.floor, cb.floor) != 0) return std::nullopt;
    return Decimal::fromParts(neg, ca.floor, -n);
}

// Narrows an enclosure until it rounds unambiguously. `bracket(p, lo, hi)`
// fills an enclosure at working precision p, or returns false.
template <class F>
Decimal narrow(const Context& ctx, F&& bracket, int guardBits = 48) {
    widenExponentRange();
    auto p = static_cast<mpfr_prec_t>(ctx.precision * 3.33 + guardBits);
    for (int i = 0; i < 9; ++i, p *= 2) {
        Mpfr lo(p), hi(p);
        if (!bracket(p, lo.v, hi.v)) continue;
        if (mpfr_inf_p(lo) && mpfr_inf_p(hi) && mpfr_sgn(lo) == mpfr_sgn(hi))
            return Decimal::infinity(mpfr_sgn(lo) < 0);
        if (auto r = decide(lo, hi, ctx)) return *r;
        if (i == 8) {
            // Unreachable for transcendental results; round the midpoint.
            Mpfr mid(p + 1);
            mpfr_add(mid, lo, hi, MPFR_RNDN);
            mpfr_div_2ui(mid, mid, 1, MPFR_RNDN);
            if (mpfr_zero_p(mid)) return Decimal();
            if (auto r = decide(mid, mid, ctx)) return *r;
        }
    }
    throw CalcError("数值计算无法收敛");
}

// Upper estimate of log10|x| for a finite non-zero x.
double log10Magnitude(const Decimal& x) {
    Mpz lead;
    int64_t d = x.digitCount();
    if (d > 17) {
        Mpz p;
        pow10(p, static_cast<uint64_t>(d - 17));
        mpz_tdiv_q(lead, x.coefficient(), p);
    } else {
        mpz_set(lead, x.coefficient());
    }
    double l = mpz_get_d(lead);
    return std::log10(l) + static_cast<double>(x.exponent() + std::max<int64_t>(0, d - 17));
}

// Result of |x|^y outside the exponent range, when it is.
std::optional<Decimal> powerOutOfRange(const Decimal& x, const Decimal& y, bool negResult) {
    double est = y.toDouble() * log10Magnitude(x);
    if (est > 9.1e15) return Decimal::infinity(negResult);
    if (est < -9.1e15) {
        Decimal z;
        return negResult ? -z : z;
    }
    return std::nullopt;
}

Decimal exactRatio(const mpz_t num, int64_t e, const mpz_t den, bool neg, const Context& ctx) {
    Decimal n = Decimal::fromParts(neg, num, e);
    Decimal d = Decimal::fromParts(false, den, 0);
    return divide(n, d, ctx);
}

// x^y for x > 0 and non-integer y when the result is rational; x = m * 2^e2 * 5^e5.
std::optional<Decimal> rationalPower(const Decimal& x, const Decimal& y, const Context& ctx) {
    // y = p/q in lowest terms, q a divisor of a power of ten.
    if (-y.exponent() > 18) return std::nullopt;
    Mpz q, p, g;
    pow10(q, static_cast<uint64_t>(-y.exponent()));
    mpz_gcd(g, q, y.coefficient());
    mpz_divexact(q, q, g);
    mpz_divexact(p, y.coefficient(), g);
    unsigned long qu = mpz_get_ui(q);
    Mpz m, two(2), five(5);
    mpz_set(m, x.coefficient());
    int64_t a = static_cast<int64_t>(mpz_remove(m, m, two));
    int64_t b = static_cast<int64_t>(mpz_remove(m, m, five));
    int64_t e2 = a + x.exponent(), e5 = b + x.exponent();
    auto sq = static_cast<int64_t>(qu);
    if (e2 % sq != 0 || e5 % sq != 0) return std::nullopt;
    if (mpz_cmp_ui(m, 1) != 0) {
        if (qu > mpz_sizeinbase(m, 2)) return std::nullopt;
        if (!mpz_root(m, m, qu)) return std::nullopt;
    }
    if (!mpz_fits_slong_p(p)) return std::nullopt;
    long pl = mpz_get_si(p);
    if (y.isNegative()) pl = -pl;
    unsigned long pa = pl < 0 ? static_cast<unsigned long>(-pl) : static_cast<unsigned long>(pl);
    double e2d = static_cast<double>(e2 / sq) * static_cast<double>(pl);
    double e5d = static_cast<double>(e5 / sq) * static_cast<double>(pl);
    double sizeM = static_cast<double>(mpz_sizeinbase(m, 10)) * static_cast<double>(pa);
    if (std::fabs(e2d - e5d) > 100000 || sizeM > 100000 || std::fabs(e2d) > 1e15 || std::fabs(e5d) > 1e15)
        return std::nullopt;
    auto E2 = static_cast<int64_t>(e2d), E5 = static_cast<int64_t>(e5d);
    int64_t t = std::min(E2, E5);
    Mpz M, twoFive;
    mpz_pow_ui(M, m, pa);
    mpz_set_ui(twoFive, 1);
    if (E2 > t) mpz_mul_2exp(twoFive, twoFive, static_cast<mp_bitcnt_t>(E2 - t));
    if (E5 > t) {
        Mpz f;
        mpz_ui_pow_ui(f, 5, static_cast<unsigned long>(E5 - t));
        mpz_mul(twoFive, twoFive, f);
    }
    if (pl > 0) {
        mpz_mul(M, M, twoFive);
        Mpz one(1);
        return exactRatio(M, t, one, false, ctx);
    }
    return exactRatio(twoFive, t, M, false, ctx);
}

Decimal one() { return Decimal::fromInt(1); }

// |x| == 1 without building a one; coefficients carry no trailing zeros.
bool magnitudeIsOne(const Decimal& x) {
    return x.isFinite() && x.exponent() == 0 && mpz_cmp_ui(x.coefficient(), 1) == 0;
}

// [lo, hi] encloses |x|^y from one power of the inputs rounded to nearest:
// with X = x(1+a), Y = y(1+b) and R = X^Y(1+c), |a|,|b|,|c| <= 2^-p,
// x^y = R * exp(Y ln(x/X) + (y-Y) ln x) / (1+c), and the exponent is at most
// 1.02 * 2^-p * |Y| * (1 + |ln X|) in size. Half the cost of two directed
// powers; false when the bound is not worth having.
bool powerFromNearest(const Decimal& ax, const Decimal& y, mpfr_prec_t p, mpfr_t lo, mpfr_t hi) {
    if (p > 1000) return false;  // 2^-p would underflow the double below
    Mpfr X(p), Y(p), R(p);
    auto xExact = nearest(ax, X);
    auto yExact = nearest(y, Y);
    if (!xExact || !yExact) return false;
    int t = mpfr_pow(R, X, Y, MPFR_RNDN);
    if (!mpfr_regular_p(R)) return false;
    if (t == 0 && *xExact && *yExact) {
        mpfr_set(lo, R, MPFR_RNDN);
        mpfr_set(hi, R, MPFR_RNDN);
        return true;
    }
    long e2 = 0;
    double m = mpfr_get_d_2exp(&e2, X, MPFR_RNDN);
    double lnX = std::fabs(std::log(m) + static_cast<double>(e2) * 0.69314718055994530942);
    lnX += 1e-12 * (std::fabs(static_cast<double>(e2)) + 1);  // the double's own error
    double absY = std::fabs(mpfr_get_d(Y, MPFR_RNDA));
    double unit = std::ldexp(1.0, static_cast<int>(-p));
    // 1.1: room for the exp and 1/(1+c) expansions and this double arithmetic.
    double eps = 1.1 * (1.02 * unit * absY * (1 + lnX) + unit);
    if (!std::isfinite(eps) || eps > 1e-3) return false;
    Mpfr w(p);
    mpfr_mul_d(w, R, eps, MPFR_RNDU);
    mpfr_sub(lo, R, w, MPFR_RNDD);
    mpfr_add(hi, R, w, MPFR_RNDU);
    return true;
}

// |x|^y through an enclosure, for x != 0 and |x| != 1; the sign is applied last.
Decimal enclosedPower(const Decimal& x, const Decimal& y, bool neg, const Context& ctx) {
    Decimal ax = x.abs();
    bool xAboveOne = ax > Decimal::fromInt(1);
    auto bracket = [&](mpfr_prec_t p, mpfr_t lo, mpfr_t hi) {
        if (powerFromNearest(ax, y, p, lo, hi)) {
            if (neg) {
                mpfr_swap(lo, hi);
                mpfr_neg(lo, lo, MPFR_RNDN);
                mpfr_neg(hi, hi, MPFR_RNDN);
            }
            return true;
        }
        Mpfr xl(p), xh(p), yl(p), yh(p);
        enclose(ax, xl, xh);
        enclose(y, yl, yh);
        bool straddle = mpfr_cmp_ui(xl, 1) <= 0 && mpfr_cmp_ui(xh, 1) >= 0;
        if (straddle) {
            // Both monotonic directions are unknown near 1: take every corner.
            Mpfr t(p);
            mpfr_set_inf(lo, 1);
            mpfr_set_inf(hi, -1);
            for (auto* xs : {&xl, &xh})
                for (auto* ys : {&yl, &yh}) {
                    mpfr_pow(t, xs->v, ys->v, MPFR_RNDD);
                    mpfr_min(lo, lo, t, MPFR_RNDD);
                    mpfr_pow(t, xs->v, ys->v, MPFR_RNDU);
                    mpfr_max(hi, hi, t, MPFR_RNDU);
                }
        } else {
            bool yPos = !y.isNegative();
            // Increasing in x when y > 0; increasing in y when x > 1.
            const mpfr_t& xMin = yPos ? xl.v : xh.v;
            const mpfr_t& xMax = yPos ? xh.v : xl.v;
            const mpfr_t& yMin = xAboveOne ? yl.v : yh.v;
            const mpfr_t& yMax = xAboveOne ? yh.v : yl.v;
            mpfr_pow(lo, xMin, yMin, MPFR_RNDD);
            mpfr_pow(hi, xMax, yMax, MPFR_RNDU);
        }
        if (neg) {
            mpfr_swap(lo, hi);
            mpfr_neg(lo, lo, MPFR_RNDN);
            mpfr_neg(hi, hi, MPFR_RNDN);
        }
        return true;
    };
    // Enough for the widening of a rounded power; the rare retry costs less
    // than a wider first try.
    return narrow(ctx, bracket, 24);
}

// |y| for an integer y of at most 128.
std::optional<unsigned> smallExponent(const Decimal& y) {
    if (y.exponent() > 2 || !mpz_fits_ulong_p(y.coefficient())) return std::nullopt;
    unsigned long k = mpz_get_ui(y.coefficient());
    for (int64_t i = 0; i < y.exponent() && k <= 128; ++i) k *= 10;
    if (k > 128) return std::nullopt;
    return static_cast<unsigned>(k);
}

// c^k exactly, when it fits in two words.
std::optional<u128> powerInTwoWords(u128 c, unsigned k) {
    auto hi = static_cast<uint64_t>(c >> 64);
    int bits = hi ? 128 - __builtin_clzll(hi) : 64 - __builtin_clzll(static_cast<uint64_t>(c));
    if (static_cast<unsigned>(bits) * k > 128) return std::nullopt;
    // Every square taken is at most c^k, so nothing overflows.
    u128 r = 1;
    for (;;) {
        if (k & 1) r *= c;
        k >>= 1;
        if (k == 0) return r;
        c *= c;
    }
}

Decimal integerPower(const Decimal& x, const Decimal& y, const Context& ctx) {
    bool yOdd = y.exponent() == 0 && mpz_odd_p(y.coefficient());
    bool neg = x.isNegative() && yOdd;
    if (magnitudeIsOne(x)) return neg ? Decimal::fromInt(-1) : one();
    if (y.scientificExponent() >= 18) {
        // Far too large to write out; only an x very near 1 stays in range.
        if (auto r = powerOutOfRange(x, y, neg)) return *r;
        return enclosedPower(x, y, neg, ctx);
    }
    if (u128 c; mpz_cmp_ui(x.coefficient(), 1) != 0 && toU128(x.coefficient(), c))
        if (auto ks = smallExponent(y))
            if (auto p = powerInTwoWords(c, *ks)) {
                int64_t e = x.exponent() * static_cast<int64_t>(*ks);
                if (!y.isNegative()) return roundSmall(*p, e, neg, false, ctx.precision, ctx.rounding);
                return divide(Decimal::fromInt(neg ? -1 : 1), Decimal::fromSmall(false, *p, e), ctx);
            }
    Mpz k;
    mulPow10(k, y.coefficient(), static_cast<uint64_t>(y.exponent()));
    double size = static_cast<double>(x.digitCount()) * mpz_get_d(k);
    if (mpz_cmp_ui(x.coefficient(), 1) == 0) {
        // A power of ten stays exact at any size.
        double e = static_cast<double>(x.exponent()) * mpz_get_d(k) * (y.isNegative() ? -1 : 1);
        if (e > 9.1e15) return Decimal::infinity(neg);
        Mpz one(1);
        if (e < -9.1e15) return Decimal::fromParts(neg, one, kMinExponent - 10);
        return round(Decimal::fromParts(neg, one, static_cast<int64_t>(e)), ctx);
    }
    if (size <= 20000 && mpz_fits_ulong_p(k)) {
        Mpz c;
        unsigned long ku = mpz_get_ui(k);
        mpz_pow_ui(c, x.coefficient(), ku);
        int64_t e = x.exponent() * static_cast<int64_t>(ku);
        if (!y.isNegative()) return roundCoefficient(c, e, neg, false, ctx.precision, ctx.rounding);
        Decimal one = Decimal::fromInt(neg ? -1 : 1);
        return divide(one, Decimal::fromParts(false, c, e), ctx);
    }
    if (auto r = powerOutOfRange(x, y, neg)) return *r;
    Decimal ax = x.abs();
    return narrow(ctx, [&](mpfr_prec_t p, mpfr_t lo, mpfr_t hi) {
        Mpfr xl(p), xh(p), yy(static_cast<mpfr_prec_t>(mpz_sizeinbase(k, 2)) + 1);
        enclose(ax, xl, xh);
        mpfr_set_z(yy, k, MPFR_RNDN);
        if (y.isNegative()) mpfr_neg(yy, yy, MPFR_RNDN);
        if (y.isNegative()) {
            mpfr_pow(lo, xh, yy, MPFR_RNDD);
            mpfr_pow(hi, xl, yy, MPFR_RNDU);
        } else {
            mpfr_pow(lo, xl, yy, MPFR_RNDD);
            mpfr_pow(hi, xh, yy, MPFR_RNDU);
        }
        if (neg) {
            mpfr_swap(lo, hi);
            mpfr_neg(lo, lo, MPFR_RNDN);
            mpfr_neg(hi, hi, MPFR_RNDN);
        }
        return true;
    });
}

}  // namespace

Decimal power(const Decimal& x, const Decimal& y, const Context& ctx) {
    // Squares and other small whole powers of two-word coefficients, as the
    // tools write them: the route integerPower would take, without the cases
    // weighed on the way there.
    if (u128 c, k; x.isFinite() && y.isFinite() && !y.isNegative() && y.exponent() == 0 && toU128(x.coefficient(), c) &&
                   toU128(y.coefficient(), k) && c > 1 && k >= 2 && k <= 128)
        if (auto p = powerInTwoWords(c, static_cast<unsigned>(k)))
            return roundSmall(*p, x.exponent() * static_cast<int64_t>(k), x.isNegative() && (k & 1) != 0, false,
                              ctx.precision, ctx.rounding);
    if (!x.isFinite() || !y.isFinite() || x.isZero() || y.isZero()) {
        double xd = x.toDouble(), yd = y.toDouble();
        if (!std::isfinite(yd) && std::fabs(xd) == 1) return Decimal::nan();
        return Decimal::fromDouble(std::pow(xd, yd));
    }
    if (magnitudeIsOne(x) && !x.isNegative()) return x;
    if (magnitudeIsOne(y) && !y.isNegative()) return round(x, ctx);
    if (y.isInteger()) return integerPower(x, y, ctx);
    if (x.isNegative()) return Decimal::nan();
    // Both round the same real number once; the root needs no enclosure.
    if (!y.isNegative() && y.exponent() == -1 && mpz_cmp_ui(y.coefficient(), 5) == 0) return squareRoot(x, ctx);
    if (auto r = fastPower(x, y, ctx)) return *r;
    if (auto r = powerOutOfRange(x, y, false)) return *r;
    if (auto r = rationalPower(x, y, ctx)) return *r;
    return enclosedPower(x, y, false, ctx);
}

Decimal squareRoot(const Decimal& x, const Context& ctx) {
    if (x.isNaN()) return x;
    if (x.isZero()) return x;
    if (x.isNegative()) return Decimal::nan();
    if (x.isInfinite()) return x;
    int64_t d = x.digitCount();
    int64_t shift = std::max<int64_t>(0, 2 * (ctx.precision + 1) - d + 1);
    if (((x.exponent() - shift) % 2) != 0) ++shift;
    Mpz n, s, r;
    mulPow10(n, x.coefficient(), static_cast<uint64_t>(shift));
    mpz_sqrtrem(s, r, n);
    int64_t e = (x.exponent() - shift) / 2;
    return roundCoefficient(s, e, false, mpz_sgn(r) != 0, ctx.precision, ctx.rounding);
}

Decimal exponential(const Decimal& x, const Context& ctx) {
    if (x.isNaN()) return x;
    if (x.isInfinite()) return x.isNegative() ? Decimal() : x;
    if (x.isZero()) return round(one(), ctx);
    if (x.scientificExponent() >= 17) return x.isNegative() ? Decimal() : Decimal::infinity(false);
    return narrow(ctx, [&](mpfr_prec_t p, mpfr_t lo, mpfr_t hi) {
        Mpfr xl(p), xh(p);
        enclose(x, xl, xh);
        mpfr_exp(lo, xl, MPFR_RNDD);
        mpfr_exp(hi, xh, MPFR_RNDU);
        return true;
    });
}

namespace {

template <class Fn>
Decimal increasingLog(const Decimal& x, const Context& ctx, Fn fn) {
    return narrow(ctx, [&](mpfr_prec_t p, mpfr_t lo, mpfr_t hi) {
        Mpfr xl(p), xh(p);
        enclose(x, xl, xh);
        fn(lo, xl, MPFR_RNDD);
        fn(hi, xh, MPFR_RNDU);
        return true;
    });
}

// NaN, infinities, zero, negatives and one, shared by the logarithms.
std::optional<Decimal> logSpecial(const Decimal& x) {
    if (x.isNaN()) return x;
    if (x.isZero()) return Decimal::infinity(true);
    if (x.isNegative()) return Decimal::nan();
    if (x.isInfinite()) return x;
    if (x == one()) return Decimal();
    return std::nullopt;
}

}  // namespace

Decimal naturalLog(const Decimal& x, const Context& ctx) {
    if (auto s = logSpecial(x)) return *s;
    return increasingLog(x, ctx, mpfr_log);
}

Decimal log10(const Decimal& x, const Context& ctx) {
    if (auto s = logSpecial(x)) return *s;
    if (mpz_cmp_ui(x.coefficient(), 1) == 0) return round(Decimal::fromInt(x.exponent()), ctx);
    return increasingLog(x, ctx, mpfr_log10);
}

namespace {

// x^q == b^p for x, b > 0 with normalized coefficients.
bool powersEqual(const Decimal& x, long q, const Decimal& b, long p) {
    double size = static_cast<double>(x.digitCount()) * static_cast<double>(q) +
                  static_cast<double>(b.digitCount()) * std::fabs(static_cast<double>(p));
    if (size > 20000) return false;
    Mpz l, r;
    mpz_pow_ui(l, x.coefficient(), static_cast<unsigned long>(q));
    __int128 el = static_cast<__int128>(x.exponent()) * q;
    if (p >= 0) {
        mpz_pow_ui(r, b.coefficient(), static_cast<unsigned long>(p));
        return mpz_cmp(l, r) == 0 && el == static_cast<__int128>(b.exponent()) * p;
    }
    mpz_pow_ui(r, b.coefficient(), static_cast<unsigned long>(-p));
    mpz_mul(l, l, r);
    return mpz_cmp_ui(l, 1) == 0 && el + static_cast<__int128>(b.exponent()) * (-p) == 0;
}

// log_b(x) when it is a fraction with a small denominator.
std::optional<Decimal> rationalLog(const Decimal& x, const Decimal& b, const Context& ctx) {
    Mpfr xl(96), xh(96), bl(96), bh(96);
    enclose(x, xl, xh);
    enclose(b, bl, bh);
    mpfr_log(xl, xl, MPFR_RNDN);
    mpfr_log(bl, bl, MPFR_RNDN);
    mpfr_div(xl, xl, bl, MPFR_RNDN);
    double v = mpfr_get_d(xl, MPFR_RNDN);
    if (!std::isfinite(v) || std::fabs(v) > 1e9) return std::nullopt;
    // Convergents of the continued fraction of v.
    long h0 = 1, h1 = static_cast<long>(std::floor(v)), k0 = 0, k1 = 1;
    double frac = v - std::floor(v);
    for (int i = 0; i < 12; ++i) {
        if (k1 > 100) break;
        if (powersEqual(x, k1, b, h1)) {
            return divide(Decimal::fromInt(h1), Decimal::fromInt(k1), ctx);
        }
        if (frac < 1e-12) break;
        double inv = 1.0 / frac;
        long a = static_cast<long>(std::floor(inv));
        frac = inv - std::floor(inv);
        long h2 = a * h1 + h0, k2 = a * k1 + k0;
        h0 = h1;
        h1 = h2;
        k0 = k1;
        k1 = k2;
    }
    return std::nullopt;
}

void boxDivide(mpfr_t lo, mpfr_t hi, const mpfr_t al, const mpfr_t ah, const mpfr_t bl, const mpfr_t bh,
               mpfr_prec_t p) {
    Mpfr t(p);
    mpfr_set_inf(lo, 1);
    mpfr_set_inf(hi, -1);
    for (const auto* a : {al, ah})
        for (const auto* b : {bl, bh}) {
            mpfr_div(t, a, b, MPFR_RNDD);
            mpfr_min(lo, lo, t, MPFR_RNDD);
            mpfr_div(t, a, b, MPFR_RNDU);
            mpfr_max(hi, hi, t, MPFR_RNDU);
        }
}

}  // namespace

Decimal logBase(const Decimal& x, const Decimal& base, const Context& ctx) {
    if (base.isNegative() || !base.isFinite() || base.isZero() || base == one()) return Decimal::nan();
    if (auto s = logSpecial(x)) return *s;
    if (base == Decimal::fromInt(10)) return log10(x, ctx);
    if (auto r = rationalLog(x, base, ctx)) return *r;
    return narrow(ctx, [&](mpfr_prec_t p, mpfr_t lo, mpfr_t hi) {
        Mpfr xl(p), xh(p), bl(p), bh(p);
        enclose(x, xl, xh);
        enclose(base, bl, bh);
        mpfr_log(xl, xl, MPFR_RNDD);
        mpfr_log(xh, xh, MPFR_RNDU);
        mpfr_log(bl, bl, MPFR_RNDD);
        mpfr_log(bh, bh, MPFR_RNDU);
        if (mpfr_sgn(bl) != mpfr_sgn(bh) || mpfr_zero_p(bl)) return false;
        boxDivide(lo, hi, xl, xh, bl, bh, p);
        return true;
    });
}

namespace {

using MpfrFn = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);

// Arguments this large lose every digit to argument reduction and would only
// cost time; no formula of the program comes near.
void checkTrigArgument(const Decimal& x) {
    if (x.scientificExponent() > 2000) throw CalcError("三角函数的参数过大");
}

Decimal periodic(const Decimal& x, const Context& ctx, MpfrFn fn, bool extremaInside) {
    return narrow(ctx, [&](mpfr_prec_t p, mpfr_t lo, mpfr_t hi) {
        mpfr_prec_t wp = p + std::max<int64_t>(0, x.scientificExponent()) * 4;
        Mpfr xl(wp), xh(wp), t(p);
        enclose(x, xl, xh);
        mpfr_set_inf(lo, 1);
        mpfr_set_inf(hi, -1);
        for (auto* xs : {&xl, &xh}) {
            fn(t, xs->v, MPFR_RNDD);
            mpfr_min(lo, lo, t, MPFR_RNDD);
            fn(t, xs->v, MPFR_RNDU);
            mpfr_max(hi, hi, t, MPFR_RNDU);
        }
        if (extremaInside) {
            // A peak between the ends can rise above both by at most (dx)^2/2.
            Mpfr w(p);
            mpfr_sub(w, xh, xl, MPFR_RNDU);
            mpfr_sqr(w, w, MPFR_RNDU);
            mpfr_sub(lo, lo, w, MPFR_RNDD);
            mpfr_add(hi, hi, w, MPFR_RNDU);
        }
        return true;
    });
}

template <class Fn>
Decimal monotone(const Decimal& x, const Context& ctx, Fn fn, bool increasing) {
    return narrow(ctx, [&](mpfr_prec_t p, mpfr_t lo, mpfr_t hi) {
        Mpfr xl(p), xh(p);
        if (x.isInfinite()) {
            mpfr_set_inf(xl, x.isNegative() ? -1 : 1);
            mpfr_set_inf(xh, x.isNegative() ? -1 : 1);
        } else {
            enclose(x, xl, xh);
        }
        fn(lo, increasing ? xl : xh, MPFR_RNDD);
        fn(hi, increasing ? xh : xl, MPFR_RNDU);
        return true;
    });
}

}  // namespace

Decimal sine(const Decimal& x, const Context& ctx) {
    if (!x.isFinite()) return Decimal::nan();
    if (x.isZero()) return x;
    checkTrigArgument(x);
    return periodic(x, ctx, mpfr_sin, true);
}

Decimal cosine(const Decimal& x, const Context& ctx) {
    if (!x.isFinite()) return Decimal::nan();
    if (x.isZero()) return round(one(), ctx);
    checkTrigArgument(x);
    return periodic(x, ctx, mpfr_cos, true);
}

Decimal tangent(const Decimal& x, const Context& ctx) {
    if (!x.isFinite()) return Decimal::nan();
    if (x.isZero()) return x;
    checkTrigArgument(x);
    return periodic(x, ctx, mpfr_tan, false);
}

Decimal arcSine(const Decimal& x, const Context& ctx) {
    if (x.isNaN() || x.abs() > one()) return Decimal::nan();
    if (x.isZero()) return x;
    return monotone(x, ctx, mpfr_asin, true);
}

Decimal arcCosine(const Decimal& x, const Context& ctx) {
    if (x.isNaN() || x.abs() > one()) return Decimal::nan();
    if (x == one()) return Decimal();
    return monotone(x, ctx, mpfr_acos, false);
}

Decimal arcTangent(const Decimal& x, const Context& ctx) {
    if (x.isNaN()) return x;
    if (x.isZero()) return x;
    return monotone(x, ctx, mpfr_atan, true);
}

}  // namespace aq
