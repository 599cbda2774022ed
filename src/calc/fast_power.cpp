// x^y for the powers the tools write (x > 0, y not an integer, results of
// moderate size, up to 24 digits): exp(y ln x) in double-double arithmetic
// with a rigorous error bound, then rounded only when every value inside the
// bound rounds to the same decimal. Otherwise the caller takes the MPFR route.
//
// Error budget, u = 2^-53, every operation at its proven bound:
//   x and y as double-doubles (coefficient, then times a tabled power of ten):
//     relative error <= 10u^2 each;
//   ln x = e ln 2 - ln r + log1p(t), t = m r - 1, |t| < 2^-7.9:
//     absolute error <= 25u^2 + 13u^2 |ln x|;
//   z = y ln x: absolute error <= 2^-101 (|y| + |z|) + 18u^2 |z|;
//   exp z = 2^k 2^(j/64) exp(r): relative error <= 2^-100 + 4u^2 |z|.
// All told under 2^-99 (1 + |y| + |z|); the enclosure is 16 times that, so
// a slip in this sum by less than that factor still leaves it sound.
#include <gmp.h>
#include <mpfr.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>

#include "calc/decimal.h"
#include "calc/decimal_internal.h"
#include "calc/double_double.h"
#include "calc/fast_power.h"

namespace aq {

using dd::DD;

namespace {

constexpr int kFastPrecision = 24;
constexpr int kPow10Range = 60;            // 10^-60 .. 10^60
constexpr double kMaxPowerExponent = 600;  // |y ln x|: the result and its low word stay normal doubles
constexpr int kLogTable = 128;
constexpr int kExpTable = 64;
constexpr int kLogTerms = 14;  // |t|^15 / 15 < 2^-120
constexpr int kExpTerms = 12;  // |r|^13 / 13! < 2^-120

DD ddFromMpfr(const mpfr_t v) {
    mpfr_t rest;
    mpfr_init2(rest, mpfr_get_prec(v));
    double hi = mpfr_get_d(v, MPFR_RNDN);
    mpfr_sub_d(rest, v, hi, MPFR_RNDN);
    double lo = mpfr_get_d(rest, MPFR_RNDN);
    mpfr_clear(rest);
    return {hi, lo};
}

struct PowerTables {
    std::array<DD, 2 * kPow10Range + 1> pow10;
    std::array<double, kLogTable> recip;      // about 1 / (1 + (i + 1/2) / 128)
    std::array<DD, kLogTable> minusLogRecip;  // -ln recip[i]
    std::array<DD, kExpTable> exp2;           // 2^(j/64)
    std::array<DD, kLogTerms + 1> logCoef;    // (-1)^(k+1) / k
    std::array<DD, kExpTerms + 1> expCoef;    // 1 / k!
    DD ln2;
    DD ln2by64;

    PowerTables() {
        mpfr_t v, w;
        mpfr_inits2(256, v, w, static_cast<mpfr_ptr>(nullptr));
        for (int k = -kPow10Range; k <= kPow10Range; ++k) {
            mpfr_set_ui(v, 10, MPFR_RNDN);
            mpfr_pow_si(v, v, k, MPFR_RNDN);
            pow10[static_cast<size_t>(k + kPow10Range)] = ddFromMpfr(v);
        }
        for (int i = 0; i < kLogTable; ++i) {
            double r = 1.0 / (1.0 + (i + 0.5) / kLogTable);
            recip[static_cast<size_t>(i)] = r;
            mpfr_set_d(v, r, MPFR_RNDN);
            mpfr_log(v, v, MPFR_RNDN);
            mpfr_neg(v, v, MPFR_RNDN);
            minusLogRecip[static_cast<size_t>(i)] = ddFromMpfr(v);
        }
        for (int j = 0; j < kExpTable; ++j) {
            mpfr_set_si(v, j, MPFR_RNDN);
            mpfr_div_ui(v, v, kExpTable, MPFR_RNDN);
            mpfr_ui_pow(v, 2, v, MPFR_RNDN);
            exp2[static_cast<size_t>(j)] = ddFromMpfr(v);
        }
        for (int k = 1; k <= kLogTerms; ++k) {
            mpfr_set_si(v, k % 2 ? 1 : -1, MPFR_RNDN);
            mpfr_div_ui(v, v, static_cast<unsigned long>(k), MPFR_RNDN);
            logCoef[static_cast<size_t>(k)] = ddFromMpfr(v);
        }
        mpfr_set_ui(w, 1, MPFR_RNDN);
        for (int k = 0; k <= kExpTerms; ++k) {
            if (k > 0) mpfr_mul_ui(w, w, static_cast<unsigned long>(k), MPFR_RNDN);  // k!, exact
            mpfr_ui_div(v, 1, w, MPFR_RNDN);
            expCoef[static_cast<size_t>(k)] = ddFromMpfr(v);
        }
        mpfr_const_log2(v, MPFR_RNDN);
        ln2 = ddFromMpfr(v);
        mpfr_div_ui(v, v, kExpTable, MPFR_RNDN);
        ln2by64 = ddFromMpfr(v);
        mpfr_clears(v, w, static_cast<mpfr_ptr>(nullptr));
    }
};

const PowerTables& powerTables() {
    static const PowerTables t;
    return t;
}

// The value of a finite non-zero decimal with a two-word coefficient and a
// tabled exponent; relative error at most 10u^2.
std::optional<DD> decimalToDD(const Decimal& x, const PowerTables& t) {
    u128 c;
    int64_t e = x.exponent();
    if (e < -kPow10Range || e > kPow10Range || !toU128(x.coefficient(), c) || (c >> 126) != 0) return std::nullopt;
    // Below 2^126 neither the conversion back nor the difference overflows.
    auto hi = static_cast<double>(c);
    auto rest = static_cast<__int128>(c) - static_cast<__int128>(static_cast<u128>(hi));
    DD v = dd::fastTwoSum(hi, static_cast<double>(rest));
    v = dd::mul(v, t.pow10[static_cast<size_t>(e + kPow10Range)]);
    return x.isNegative() ? dd::neg(v) : v;
}

DD ddLog(DD x, const PowerTables& t) {
    int e = 0;
    std::frexp(x.hi, &e);
    --e;  // x = m 2^e with m near [1, 2)
    DD m{std::ldexp(x.hi, -e), std::ldexp(x.lo, -e)};
    int i = static_cast<int>((m.hi - 1.0) * kLogTable);
    if (i < 0) i = 0;
    if (i >= kLogTable) i = kLogTable - 1;
    // m r is within 2^-8 of one, so its high word less one is exact.
    DD p = dd::mul(m, t.recip[static_cast<size_t>(i)]);
    DD u = dd::twoSum(p.hi - 1.0, p.lo);
    // log1p(u) = u (1 - u/2 + u^2/3 - ...): the terms beyond u^6 are below
    // 2^-56 and take plain doubles.
    double tail = t.logCoef[kLogTerms].hi;
    for (int k = kLogTerms - 1; k >= 7; --k) tail = tail * u.hi + t.logCoef[static_cast<size_t>(k)].hi;
    DD q{tail, 0};
    for (int k = 6; k >= 1; --k) q = dd::add(dd::mul(q, u), t.logCoef[static_cast<size_t>(k)]);
    DD log1p = dd::mul(q, u);
    DD r = dd::add(dd::mul(t.ln2, static_cast<double>(e)), t.minusLogRecip[static_cast<size_t>(i)]);
    return dd::add(r, log1p);
}

// exp z for |z| <= kMaxPowerExponent.
DD ddExp(DD z, const PowerTables& t) {
    double n = std::nearbyint(z.hi * (kExpTable / 0.6931471805599453));
    DD r = dd::add(z, dd::neg(dd::mul(t.ln2by64, n)));
    // |r| < 2^-7.5: the terms beyond r^6 are below 2^-64.
    double tail = t.expCoef[kExpTerms].hi;
    for (int k = kExpTerms - 1; k >= 7; --k) tail = tail * r.hi + t.expCoef[static_cast<size_t>(k)].hi;
    DD p{tail, 0};
    for (int k = 6; k >= 0; --k) p = dd::add(dd::mul(p, r), t.expCoef[static_cast<size_t>(k)]);
    auto ni = static_cast<long>(n);
    long j = ni % kExpTable, k = ni / kExpTable;
    if (j < 0) {
        j += kExpTable;
        --k;
    }
    DD v = dd::mul(p, t.exp2[static_cast<size_t>(j)]);
    return {std::ldexp(v.hi, static_cast<int>(k)), std::ldexp(v.lo, static_cast<int>(k))};
}

struct RoundingScratch {
    mpz_t num, den, q, r;
    RoundingScratch() {
        for (auto* z : {num, den, q, r}) mpz_init2(z, 2048);
    }
    RoundingScratch(const RoundingScratch&) = delete;
    RoundingScratch& operator=(const RoundingScratch&) = delete;
    ~RoundingScratch() {
        for (auto* z : {num, den, q, r}) mpz_clear(z);
    }
};

struct ScaledFloor {
    u128 q = 0;
    bool zero = false;
    int cmpHalf = 0;
};

// floor(v 2^e2 10^n) and where the rest lies against one half.
ScaledFloor scaledFloor(u128 v, int64_t e2, int64_t n, RoundingScratch& s) {
    setU128(s.num, v);
    mpz_set_ui(s.den, 1);
    if (e2 > 0) mpz_mul_2exp(s.num, s.num, static_cast<mp_bitcnt_t>(e2));
    if (e2 < 0) mpz_mul_2exp(s.den, s.den, static_cast<mp_bitcnt_t>(-e2));
    if (n > 0) mulPow10(s.num, s.num, static_cast<uint64_t>(n));
    if (n < 0) mulPow10(s.den, s.den, static_cast<uint64_t>(-n));
    mpz_tdiv_qr(s.q, s.r, s.num, s.den);
    ScaledFloor out;
    if (!toU128(s.q, out.q)) out.q = ~u128(0);  // far too many digits
    out.zero = mpz_sgn(s.r) == 0;
    mpz_mul_2exp(s.r, s.r, 1);
    int c = mpz_cmp(s.r, s.den);
    out.cmpHalf = c < 0 ? -1 : (c > 0 ? 1 : 0);
    return out;
}

// The decimal every value of [lo, hi] 2^e2 rounds to, when there is one.
std::optional<Decimal> decideBinary(u128 lo, u128 hi, int64_t e2, const Context& ctx) {
    static thread_local RoundingScratch s;
    const int p = ctx.precision;
    const u128 low = pow10U128(p - 1), high = pow10U128(p);
    auto e10 = static_cast<int64_t>(std::floor(std::log10(static_cast<double>(lo)) + e2 * 0.30102999566398120));
    ScaledFloor a;
    int64_t n = 0;
    bool placed = false;
    for (int i = 0; i < 3 && !placed; ++i) {
        n = p - 1 - e10;
        a = scaledFloor(lo, e2, n, s);
        if (a.q < low) {
            --e10;
        } else if (a.q >= high) {
            ++e10;
        } else {
            placed = true;
        }
    }
    if (!placed) return std::nullopt;
    ScaledFloor b = scaledFloor(hi, e2, n, s);
    if (b.q >= high) return std::nullopt;
    if (roundsAway(ctx.rounding, false, a.zero, a.cmpHalf, (a.q & 1) != 0)) ++a.q;
    if (roundsAway(ctx.rounding, false, b.zero, b.cmpHalf, (b.q & 1) != 0)) ++b.q;
    if (a.q != b.q) return std::nullopt;
    return Decimal::fromSmall(false, a.q, -n);
}

}  // namespace

std::optional<PowerEstimate> estimatePower(const Decimal& x, const Decimal& y) {
    if (x.isNegative() || x.isZero() || !x.isFinite() || !y.isFinite()) return std::nullopt;
    const PowerTables& t = powerTables();
    auto xd = decimalToDD(x, t);
    auto yd = decimalToDD(y, t);
    if (!xd || !yd) return std::nullopt;
    DD z = dd::mul(*yd, ddLog(*xd, t));
    double az = std::fabs(z.hi);
    if (!(az <= kMaxPowerExponent)) return std::nullopt;
    // Rounded up a little for this double arithmetic.
    return PowerEstimate{ddExp(z, t), std::ldexp(1.0 + std::fabs(yd->hi) + az, -99) * 1.001};
}

std::optional<Decimal> fastPower(const Decimal& x, const Decimal& y, const Context& ctx) {
    if (ctx.precision > kFastPrecision) return std::nullopt;
    auto est = estimatePower(x, y);
    if (!est) return std::nullopt;
    DD v = est->value;
    // v as an integer m times 2^e2, m of 111 bits, off by less than one unit.
    int eh = 0;
    double frac = std::frexp(v.hi, &eh);
    int64_t e2 = eh - 111;
    auto mh = static_cast<int64_t>(std::ldexp(frac, 53));
    auto ml = static_cast<int64_t>(std::floor(std::ldexp(v.lo, 111 - eh)));
    auto m = static_cast<u128>((static_cast<__int128>(mh) << 58) + ml);
    // Sixteen times the bound, and two units for the one lost above and the
    // rounding of this product.
    auto w = static_cast<u128>(16 * est->bound * static_cast<double>(m)) + 2;
    return decideBinary(m - w, m + w, e2, ctx);
}

}  // namespace aq
