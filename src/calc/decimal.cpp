/*
 * Does decimal arithmetic on a sign, an integer coefficient and a power of ten. Coefficients that
 * fit 128 bits are kept inline and worked on in machine words; wider ones go through GMP, and both
 * routes are meant to give the same digits. An operation settles NaN, infinity and zero first,
 * forms an exact or sticky-marked coefficient, and hands it to roundSmall() or roundCoefficient().
 * These end in fromSmall() or fromParts(), which strip trailing zeros and apply the exponent
 * limits. Comparison and text output build on that normalized form.
 */
#include "calc/decimal.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "calc/decimal_internal.h"
#include "calc/errors.h"

namespace aq {

namespace {

// The table holds 10^0 to 10^399; larger powers are computed at each use.
constexpr uint64_t kTableSize = 400;
// Bounds both the places asked of toFixed() and the size of the number it will write out.
constexpr int64_t kMaxFixedDigits = 100000;

struct Pow10Table {
    std::array<mpz_t, kTableSize> p;
    Pow10Table() {
        for (uint64_t i = 0; i < kTableSize; ++i) {
            mpz_init(p[i]);
            mpz_ui_pow_ui(p[i], 10, i);
        }
    }
    ~Pow10Table() {
        for (auto& z : p) mpz_clear(z);
    }
};

// Built on the first call. Initialization of a local static is thread-safe, and the table is only
// read afterwards.
const Pow10Table& table() {
    static const Pow10Table t;
    return t;
}

// Addition overflows only when both operands have the same sign, so the sign of b tells which end
// to stop at.
int64_t saturatingAdd(int64_t a, int64_t b) {
    int64_t r;
    if (__builtin_add_overflow(a, b, &r)) return b > 0 ? INT64_MAX : INT64_MIN;
    return r;
}

static_assert(GMP_LIMB_BITS == 64 && GMP_NAIL_BITS == 0, "two limbs must make 128 bits");

// Zero has length 0 and is handled apart, because __builtin_clzll is undefined for it.
int bitLength(u128 v) {
    auto hi = static_cast<uint64_t>(v >> 64), lo = static_cast<uint64_t>(v);
    if (hi) return 128 - __builtin_clzll(hi);
    return lo ? 64 - __builtin_clzll(lo) : 0;
}

// Odd divisors have inverses modulo 2^128; Newton's step doubles the correct
// bits, and an odd number is its own inverse modulo 8.
constexpr u128 inverse(u128 d) {
    u128 x = d;
    // Three correct bits become 6, 12, 24, 48, 96 and then more than 128, so six steps are enough
    // and five are not.
    for (int i = 0; i < 6; ++i) x *= 2 - d * x;
    return x;
}

struct ZeroStep {
    int zeros;
    u128 inverse;  // of 5^zeros
    u128 limit;    // (2^128 - 1) / 5^zeros
};
constexpr u128 kPow5[] = {5, 625, 152587890625};
// Largest step first: the long runs go 16 zeros at a time, and the smaller steps take what is
// left.
constexpr ZeroStep kZeroSteps[] = {
    {16, inverse(kPow5[2]), ~static_cast<u128>(0) / kPow5[2]},
    {4, inverse(kPow5[1]), ~static_cast<u128>(0) / kPow5[1]},
    {1, inverse(kPow5[0]), ~static_cast<u128>(0) / kPow5[0]},
};
static_assert(inverse(5) * 5 == 1 && inverse(152587890625) * 152587890625 == 1);

// Removes the trailing zeros of a non-zero v and counts them. A multiple of
// 5^k times the inverse is its exact quotient, and only multiples land at or
// below the limit, so no step divides.
int stripZeros(u128& v) {
    // An odd number has no factor of ten. Zero must not get here: it would pass both tests below
    // for ever.
    if (v & 1) return 0;
    int zeros = 0;
    for (const ZeroStep& step : kZeroSteps) {
        // 10^k needs k low zero bits, a cheap test before the multiplication. For 1200 the
        // four-zero step passes it but fails the limit, as 75 is no multiple of 625; the one-zero
        // step then gives 120 and 12, and stops with two zeros counted.
        uint64_t twos = (uint64_t{1} << step.zeros) - 1;
        while ((static_cast<uint64_t>(v) & twos) == 0) {
            // The shift divides by 2^k and the inverse by 5^k, so together they divide by 10^k.
            u128 q = (v >> step.zeros) * step.inverse;
            if (q > step.limit) break;
            v = q;
            zeros += step.zeros;
        }
    }
    return zeros;
}

}  // namespace

// Writes the limbs directly, low one first. z must be a GMP integer that owns its memory, not an
// inline coefficient; the result is non-negative.
void setU128(mpz_t z, u128 v) {
    auto hi = static_cast<mp_limb_t>(v >> 64);
    mp_size_t n = hi ? 2 : (v ? 1 : 0);
    mp_limb_t* limbs = mpz_limbs_write(z, 2);
    limbs[0] = static_cast<mp_limb_t>(v);
    limbs[1] = hi;
    mpz_limbs_finish(z, n);
}

void pow10(mpz_t out, uint64_t n) {
    if (n < kTableSize) {
        mpz_set(out, table().p[n]);
    } else {
        mpz_ui_pow_ui(out, 10, n);
    }
}

void mulPow10(mpz_t out, const mpz_t a, uint64_t n) {
    if (n == 0) {
        mpz_set(out, a);
    } else if (n < kTableSize) {
        mpz_mul(out, a, table().p[n]);
    } else {
        Mpz t;
        mpz_ui_pow_ui(t, 10, n);
        mpz_mul(out, a, t);
    }
}

// GMP's estimate is exact or one too high, so comparing with 10^(n-1) settles it: with an estimate
// of 41, anything below 10^40 has 40 digits. The sign is ignored.
int64_t decimalDigitsOfWide(const mpz_t a) {
    auto n = static_cast<int64_t>(mpz_sizeinbase(a, 10));
    if (n == 1) return 1;
    // sizeinbase may overshoot by one.
    int c;
    if (static_cast<uint64_t>(n - 1) < kTableSize) {
        c = mpz_cmpabs(a, table().p[n - 1]);
    } else {
        Mpz t;
        mpz_ui_pow_ui(t, 10, static_cast<unsigned long>(n - 1));
        c = mpz_cmpabs(a, t);
    }
    return c < 0 ? n - 1 : n;
}

// Decides whether the kept digits go up by one in magnitude. `zero` says nothing was discarded,
// `cmpHalf` compares the discarded part with half a unit, and `neg` matters only to the modes that
// lean towards one infinity. For 2.5, HalfEven stays at 2 because 2 is even; for 3.5 it goes to 4.
bool roundsAway(Rounding mode, bool neg, bool zero, int cmpHalf, bool lastDigitOdd) {
    if (zero) return false;
    switch (mode) {
        case Rounding::Up:
            return true;
        case Rounding::Down:
            return false;
        case Rounding::Ceil:
            return !neg;
        case Rounding::Floor:
            return neg;
        case Rounding::HalfUp:
            return cmpHalf >= 0;
        case Rounding::HalfDown:
            return cmpHalf > 0;
        case Rounding::HalfEven:
            return cmpHalf > 0 || (cmpHalf == 0 && lastDigitOdd);
        case Rounding::HalfCeil:
            return cmpHalf > 0 || (cmpHalf == 0 && !neg);
        case Rounding::HalfFloor:
            return cmpHalf > 0 || (cmpHalf == 0 && neg);
    }
    return false;
}

// Rounds c * 10^e to `precision` digits, at least 1. `sticky` says that a non-zero rest lies below
// the last digit of c. For 12345 * 10^-2 at three digits, q is 123 and r is 45; twice 45 is below
// 100, so HalfUp keeps 123 and the exponent becomes 0.
Decimal roundSmall(u128 c, int64_t e, bool neg, bool sticky, int precision, Rounding mode) {
    int d = digitsU128(c);
    if (d > precision) {
        int drop = d - precision;
        u128 p = kPow10U128[static_cast<size_t>(drop)];
        u128 q, r;
        if (c <= UINT64_MAX) {
            // Word division is several times cheaper than the 128-bit routine.
            auto c64 = static_cast<uint64_t>(c), p64 = static_cast<uint64_t>(p);
            q = c64 / p64;
            r = c64 % p64;
        } else if (p <= UINT64_MAX) {
            uint64_t r64;
            q = divideByWord(c, static_cast<uint64_t>(p), r64);
            r = r64;
        } else {
            q = c / p;
            r = c % p;
        }
        bool zero = r == 0 && !sticky;
        // 2r < 2 * 10^38 cannot overflow.
        u128 twice = r * 2;
        int cmpHalf = twice < p ? -1 : (twice > p ? 1 : 0);
        // What looks like an exact half is above it when something non-zero follows.
        if (cmpHalf == 0 && sticky) cmpHalf = 1;
        // The parity of q is that of its last digit. A carry such as 999 to 1000 gives one digit
        // too many, but it is a trailing zero that fromSmall() strips.
        if (roundsAway(mode, neg, zero, cmpHalf, (q & 1) != 0)) ++q;
        c = q;
        e = saturatingAdd(e, drop);
    }
    return Decimal::fromSmall(neg, c, e);
}

// The GMP counterpart of roundSmall(), for a non-negative magnitude with its sign in `neg`. A
// coefficient that fits 128 bits is passed on to the word version.
Decimal roundCoefficient(mpz_t c, int64_t e, bool neg, bool sticky, int precision, Rounding mode) {
    if (mpz_sgn(c) == 0) {
        Decimal z;
        if (neg) z = -z;
        return z;
    }
    if (u128 v; toU128(c, v)) return roundSmall(v, e, neg, sticky, precision, mode);
    int64_t d = decimalDigits(c);
    if (d > precision) {
        auto drop = static_cast<uint64_t>(d - precision);
        Mpz q, r, p;
        pow10(p, drop);
        mpz_tdiv_qr(q, r, c, p);
        bool zero = mpz_sgn(r) == 0 && !sticky;
        int cmpHalf;
        // Doubling the remainder compares it with half of p without a fraction. It must come after
        // the zero test, which needs only the remainder's sign, and r is not used again as a
        // remainder.
        mpz_mul_2exp(r, r, 1);
        cmpHalf = mpz_cmp(r, p);
        if (cmpHalf == 0 && sticky) cmpHalf = 1;
        if (cmpHalf > 0) cmpHalf = 1;
        if (cmpHalf < 0) cmpHalf = -1;
        if (roundsAway(mode, neg, zero, cmpHalf, mpz_odd_p(q))) mpz_add_ui(q, q, 1);
        return Decimal::fromParts(neg, q, saturatingAdd(e, static_cast<int64_t>(drop)));
    }
    return Decimal::fromParts(neg, c, e);
}

// The whole text must be a number; a partial match throws CalcError just as nonsense does.
Decimal::Decimal(std::string_view text) {
    auto p = parse(text);
    if (!p) throw CalcError("无效的数字：" + std::string(text));
    *this = std::move(*p);
}

// The coefficient is copied through setCoefficient(), not as a struct, since its data pointer may
// point into the other object's small_.
Decimal& Decimal::operator=(const Decimal& o) {
    if (this != &o) {
        setCoefficient(o.coef_);
        exp_ = o.exp_;
        neg_ = o.neg_;
        kind_ = o.kind_;
    }
    return *this;
}

Decimal& Decimal::operator=(Decimal&& o) noexcept {
    if (this == &o) return *this;
    if (o.ownsLimbs()) {
        // Take the limbs over and leave the source a zero.
        if (ownsLimbs()) mpz_clear(coef_);
        *coef_ = *o.coef_;
        o.dropLimbs();
    } else {
        // An inline coefficient can't be taken over by pointer, because it lies inside the source.
        // Limbs owned here are freed first and the two words copied.
        if (ownsLimbs()) setSmall(0);
        copySmall(o);
    }
    exp_ = o.exp_;
    neg_ = o.neg_;
    kind_ = o.kind_;
    return *this;
}

// Makes coef_ a view of small_ that GMP can read as an operand but must not resize or clear;
// writableCoefficient() is the way to get one it may write. The argument is passed by value, so it
// survives the freeing of the old limbs.
void Decimal::setSmall(u128 v) {
    if (ownsLimbs()) mpz_clear(coef_);
    small_[0] = static_cast<mp_limb_t>(v);
    small_[1] = static_cast<mp_limb_t>(v >> 64);
    coef_->_mp_alloc = 0;
    coef_->_mp_size = small_[1] ? 2 : (small_[0] ? 1 : 0);
    coef_->_mp_d = small_;
}

// Keeps to the rule that whatever fits 128 bits is stored inline. v may be coef_ itself: it then
// moves inline if it has shrunk enough, and otherwise stays as it is.
void Decimal::setCoefficient(const __mpz_struct* v) {
    if (u128 w; toU128(v, w)) {
        setSmall(w);
    } else if (v != coef_) {
        if (ownsLimbs()) {
            mpz_set(coef_, v);
        } else {
            mpz_init_set(coef_, v);
        }
    }
}

// Moves an inline value into limbs of its own so that GMP can write to it. Call normalize() after
// writing, which brings a small result back inline.
__mpz_struct* Decimal::writableCoefficient() {
    if (!ownsLimbs()) {
        u128 v = static_cast<u128>(small_[1]) << 64 | small_[0];
        mpz_init2(coef_, 128);
        setU128(coef_, v);
    }
    return coef_;
}

// Establishes the form the rest relies on: a finite non-zero value has no trailing zeros in its
// coefficient, and the others have coefficient and exponent 0. So 1200 * 10^-2 becomes 12 * 10^0.
// The sign is left alone, which keeps negative zero.
void Decimal::normalize() {
    if (kind_ != Kind::Finite) {
        setSmall(0);
        exp_ = 0;
        return;
    }
    if (mpz_sgn(coef_) == 0) {
        setSmall(0);
        exp_ = 0;
        return;
    }
    if (u128 v; toU128(coef_, v)) {
        if (int zeros = stripZeros(v)) exp_ = saturatingAdd(exp_, zeros);
        setSmall(v);
        checkRange(digitsU128(v));
        return;
    }
    // The divisibility test spares most of the work when there is nothing to strip.
    if (mpz_divisible_ui_p(coef_, 10)) {
        Mpz ten(10);
        exp_ = saturatingAdd(exp_, static_cast<int64_t>(mpz_remove(coef_, coef_, ten)));
        // Without its zeros the coefficient may fit 128 bits, and then it belongs inline.
        setCoefficient(coef_);
    }
    checkRange(decimalDigits(coef_));
}

// Tests the exponent of the leading digit, not exp_: 123 * 10^5 counts as 7. Above the range the
// value becomes infinite, below it zero, and the sign stays in both cases.
void Decimal::checkRange(int64_t digits) {
    int64_t e = saturatingAdd(exp_, digits - 1);
    if (e > kMaxExponent) {
        kind_ = Kind::Infinite;
        setSmall(0);
        exp_ = 0;
    } else if (e < kMinExponent) {
        setSmall(0);
        exp_ = 0;
    }
}

// Accepts an optional sign, digits with an optional point, and an optional exponent, or the exact
// words Infinity and NaN after the sign. Either side of the point may be empty, not both: ".5" and
// "5." pass, "." does not. Blanks are not skipped.
std::optional<Decimal> Decimal::parse(std::string_view s) {
    Decimal r;
    size_t i = 0;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) {
        r.neg_ = s[i] == '-';
        ++i;
    }
    std::string_view rest = s.substr(i);
    if (rest == "Infinity") {
        r.kind_ = Kind::Infinite;
        return r;
    }
    if (rest == "NaN") {
        r.kind_ = Kind::NaN;
        r.neg_ = false;
        return r;
    }
    // Digits are gathered in a machine word while they fit; longer texts go
    // through GMP's own conversion.
    size_t intStart = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    size_t intEnd = i, fracStart = i, fracEnd = i;
    if (i < s.size() && s[i] == '.') {
        fracStart = ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        fracEnd = i;
    }
    if (intEnd == intStart && fracEnd == fracStart) return std::nullopt;
    auto fracLen = static_cast<int64_t>(fracEnd - fracStart);
    int64_t exp10 = 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool eneg = false;
        if (i < s.size() && (s[i] == '-' || s[i] == '+')) {
            eneg = s[i] == '-';
            ++i;
        }
        if (i >= s.size()) return std::nullopt;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            // The test keeps exp10 below 10^18, so neither this step nor the later subtraction of
            // fracLen can overflow.
            if (exp10 < 100'000'000'000'000'000LL) exp10 = exp10 * 10 + (s[i] - '0');  // saturates far beyond the range
            ++i;
        }
        if (eneg) exp10 = -exp10;
    }
    // Anything left over fails the parse, including what follows an exponent mark without digits.
    if (i != s.size()) return std::nullopt;
    uint64_t word = 0;
    int significant = 0;
    bool fits = true;
    // Leading zeros don't count, even across the point: "0.00123" gives the word 123 with fracLen
    // 5, hence 123 * 10^-5. Nineteen digits always fit 64 bits; with more, the word wraps and is
    // discarded.
    for (std::string_view part : {s.substr(intStart, intEnd - intStart), s.substr(fracStart, fracLen)})
        for (char ch : part) {
            if (significant == 0 && ch == '0') continue;
            if (++significant > 19) fits = false;
            word = word * 10 + static_cast<uint64_t>(ch - '0');
        }
    // An exponent after nothing but zeros has no effect.
    if (significant == 0) return r;  // a signed zero
    if (fits) {
        r.setSmall(word);
    } else {
        std::string digits(s.substr(intStart, intEnd - intStart));
        digits.append(s.substr(fracStart, fracLen));
        mpz_set_str(r.writableCoefficient(), digits.c_str(), 10);
    }
    r.exp_ = exp10 - fracLen;
    r.normalize();
    return r;
}

// Uses the shortest text that reads back as the same double, so 0.1 becomes exactly 0.1 and not
// its long binary expansion.
Decimal Decimal::fromDouble(double v) {
    if (std::isnan(v)) return nan();
    if (std::isinf(v)) return infinity(v < 0);
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    return *parse(std::string_view(buf, static_cast<size_t>(res.ptr - buf)));
}

Decimal Decimal::fromInt(long long v) {
    Decimal r;
    if (v < 0) {
        r.neg_ = true;
        // Negating the smallest long long would overflow. Adding 1 first gives 2^63 - 1, and the
        // last 1 is added back unsigned.
        r.setSmall(static_cast<unsigned long>(-(v + 1)) + 1UL);
    } else {
        r.setSmall(static_cast<unsigned long>(v));
    }
    r.normalize();
    return r;
}

Decimal Decimal::nan() {
    Decimal r;
    r.kind_ = Kind::NaN;
    return r;
}

Decimal Decimal::infinity(bool negative) {
    Decimal r;
    r.kind_ = Kind::Infinite;
    r.neg_ = negative;
    return r;
}

// Copies the coefficient, which stays the caller's. It must be a magnitude, since the sign comes
// separately.
Decimal Decimal::fromParts(bool negative, const mpz_t coefficient, int64_t exponent) {
    Decimal r;
    r.setCoefficient(coefficient);
    r.exp_ = exponent;
    r.neg_ = negative;
    r.normalize();
    return r;
}

Decimal Decimal::fromSmall(bool negative, u128 coefficient, int64_t exponent) {
    // normalize() for a coefficient already in hand: every rounded result
    // passes here.
    Decimal r;
    r.neg_ = negative;
    // stripZeros() must not see zero, and a zero result keeps the default exponent.
    if (coefficient != 0) {
        // This must come before setSmall(): stripZeros() shortens `coefficient` in place as it
        // returns the count.
        r.exp_ = saturatingAdd(exponent, stripZeros(coefficient));
        r.setSmall(coefficient);
        r.checkRange(digitsU128(coefficient));
    }
    return r;
}

int64_t Decimal::digitCount() const { return isFinite() ? decimalDigits(coef_) : 0; }

// The power of ten of the leading digit: 123 * 10^-2 is 1.23, and -2 + 3 - 1 is 0. Zero and the
// non-finite values report 0, so callers tell them apart beforehand.
int64_t Decimal::scientificExponent() const {
    if (!isFinite() || isZero()) return 0;
    return exp_ + decimalDigits(coef_) - 1;
}

// Zeros and infinities change sign too; NaN keeps its own.
Decimal Decimal::operator-() const {
    Decimal r(*this);
    if (kind_ != Kind::NaN) r.neg_ = !neg_;
    return r;
}

Decimal Decimal::abs() const {
    Decimal r(*this);
    r.neg_ = false;
    return r;
}

// The operators round to kFixedContext; the named functions take another precision or mode.
Decimal operator+(const Decimal& a, const Decimal& b) { return add(a, b, kFixedContext); }
Decimal operator-(const Decimal& a, const Decimal& b) { return subtract(a, b, kFixedContext); }
Decimal operator*(const Decimal& a, const Decimal& b) { return multiply(a, b, kFixedContext); }
Decimal operator/(const Decimal& a, const Decimal& b) { return divide(a, b, kFixedContext); }

namespace {

// Compares magnitudes of two finite non-zero values.
int compareMagnitude(const Decimal& a, const Decimal& b) {
    int64_t ea = a.scientificExponent(), eb = b.scientificExponent();
    // Different leading positions decide without touching the coefficients. With equal ones, the
    // exponents differ by no more than the digit counts do, so the scaling below stays small.
    if (ea != eb) return ea < eb ? -1 : 1;
    int64_t xa = a.exponent(), xb = b.exponent();
    if (xa == xb) return mpz_cmp(a.coefficient(), b.coefficient());
    Mpz t;
    if (xa > xb) {
        // Brings both to the lower exponent: for 1.5 and 1.25 this compares 15 * 10 with 125.
        mulPow10(t, a.coefficient(), static_cast<uint64_t>(xa - xb));
        return mpz_cmp(t, b.coefficient());
    }
    mulPow10(t, b.coefficient(), static_cast<uint64_t>(xb - xa));
    return mpz_cmp(a.coefficient(), t);
}

// Zero gives 0 whatever its sign, which makes -0 and 0 compare equal.
int signOf(const Decimal& d) {
    if (d.isZero()) return 0;
    return d.isNegative() ? -1 : 1;
}

}  // namespace

// Signs decide first, then infinities, then magnitudes; for two negative values the magnitude
// result is turned round.
std::partial_ordering operator<=>(const Decimal& a, const Decimal& b) {
    if (a.isNaN() || b.isNaN()) return std::partial_ordering::unordered;
    int sa = signOf(a), sb = signOf(b);
    if (sa != sb) return sa <=> sb;
    if (sa == 0) return std::partial_ordering::equivalent;
    int m;
    if (a.isInfinite() || b.isInfinite()) {
        m = a.isInfinite() == b.isInfinite() ? 0 : (a.isInfinite() ? 1 : -1);
    } else {
        m = compareMagnitude(a, b);
    }
    if (sa < 0) m = -m;
    return m <=> 0;
}

// NaN is unordered and so differs from everything, itself included.
bool operator==(const Decimal& a, const Decimal& b) { return (a <=> b) == 0; }

Decimal round(const Decimal& x, const Context& ctx) {
    if (!x.isFinite() || x.isZero() || x.digitCount() <= ctx.precision) return x;
    Mpz c;
    // roundCoefficient() takes a coefficient it may change, so it gets a copy.
    mpz_set(c, x.coefficient());
    return roundCoefficient(c, x.exponent(), x.isNegative(), false, ctx.precision, ctx.rounding);
}

// Rounds at 10^-dp. Nothing changes when the last digit already lies at or above that place.
Decimal roundToPlaces(const Decimal& x, int64_t dp, Rounding mode) {
    if (!x.isFinite() || x.isZero() || x.exponent() >= -dp) return x;
    int64_t d = x.digitCount();
    // Counts the digits above the cut. 12.345 to two places has 5 - 3 + 2 = 4, so it is rounded to
    // four digits. Since exponent + dp is negative here, `keep` stays below d.
    int64_t keep = d + x.exponent() + dp;
    if (keep >= 1) {
        Mpz c;
        mpz_set(c, x.coefficient());
        return roundCoefficient(c, x.exponent(), x.isNegative(), false, static_cast<int>(keep), mode);
    }
    // Every digit falls below the last place kept.
    int cmpHalf = -1;
    // With keep at 0 the leading digit sits just below the cut and the half must be tested: 0.06
    // to one place compares 12 with 10 and can become 0.1. With keep below 0 the value is under a
    // tenth of a unit, hence below half.
    if (keep == 0) {
        Mpz half;
        pow10(half, static_cast<uint64_t>(d));
        Mpz twice;
        mpz_mul_2exp(twice, x.coefficient(), 1);
        int c = mpz_cmp(twice, half);
        cmpHalf = c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    // The digit kept is 0, which counts as even, and x is not zero, so Up still gives one whole
    // unit. Otherwise the result is a zero with the sign of x.
    Mpz one(roundsAway(mode, x.isNegative(), false, cmpHalf, false) ? 1 : 0);
    return Decimal::fromParts(x.isNegative(), one, -dp);
}

Decimal Decimal::floor() const { return roundToPlaces(*this, 0, Rounding::Floor); }
Decimal Decimal::ceil() const { return roundToPlaces(*this, 0, Rounding::Ceil); }
Decimal Decimal::acos() const { return arcCosine(*this, kFixedContext); }

Decimal Decimal::toSignificantDigits(int sd) const {
    if (sd < 1) throw CalcError("有效数字位数必须大于0");
    return round(*this, Context{sd, Rounding::HalfUp});
}

namespace {

std::string specialText(const Decimal& d) {
    if (d.isNaN()) return "NaN";
    return d.isNegative() ? "-Infinity" : "Infinity";
}

// The characters of 00 to 99 side by side; the pair for i starts at 2 * i.
constexpr std::array<char, 200> kDigitPairs = [] {
    std::array<char, 200> t{};
    for (int i = 0; i < 100; ++i) {
        t[static_cast<size_t>(2 * i)] = static_cast<char>('0' + i / 10);
        t[static_cast<size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
    }
    return t;
}();

void writePair(char* p, uint32_t v) { std::memcpy(p, &kDigitPairs[v * 2], 2); }

// Exactly eight digits of x < 10^8; the four pairs do not wait on each other.
void writeEight(char* p, uint32_t x) {
    // 12345678 splits into 1234 and 5678, then into 12, 34, 56 and 78.
    uint32_t hi = x / 10000, lo = x % 10000;
    writePair(p, hi / 100);
    writePair(p + 2, hi % 100);
    writePair(p + 4, lo / 100);
    writePair(p + 6, lo % 100);
}

// Writes the digits of w backwards from end; at least `width` of them,
// zero-padded. Returns the first.
char* writeWord(char* end, uint64_t w, int width) {
    char* p = end;
    while (w >= 100'000'000) {
        p -= 8;
        writeEight(p, static_cast<uint32_t>(w % 100'000'000));
        w /= 100'000'000;
    }
    while (w >= 100) {
        p -= 2;
        std::memcpy(p, &kDigitPairs[static_cast<size_t>(w % 100 * 2)], 2);
        w /= 100;
    }
    // The leading part gets one or two characters as needed, so no zero is put in front unless
    // `width` asks for it. A value of 0 still writes one digit.
    if (w >= 10) {
        p -= 2;
        std::memcpy(p, &kDigitPairs[static_cast<size_t>(w * 2)], 2);
    } else {
        *--p = static_cast<char>('0' + w);
    }
    while (end - p < width) *--p = '0';
    return p;
}

// Digits of the coefficient; small ones are written into the stack buffer.
struct Digits {
    // Enough for the 39 digits of the largest 128-bit value. `view` points either here or into
    // `big`, so the object must outlive it and can't be copied.
    char buf[40];
    std::string big;
    std::string_view view;

    explicit Digits(const Decimal& d) {
        u128 v;
        if (!toU128(d.coefficient(), v)) {
            // mpz_get_str needs room for a sign and the terminating zero. The estimate may also be
            // one digit too high, so the real length is taken afterwards.
            big.resize(mpz_sizeinbase(d.coefficient(), 10) + 2);
            mpz_get_str(big.data(), 10, d.coefficient());
            big.resize(std::char_traits<char>::length(big.c_str()));
            view = big;
            return;
        }
        char* end = buf + sizeof buf;
        char* p = end;
        // One wide division splits off 19 digits that machine words then write.
        while (v > UINT64_MAX) {
            uint64_t low;
            v = divideByWord(v, static_cast<uint64_t>(kPow10U128[19]), low);
            p = writeWord(p, low, 19);
        }
        p = writeWord(p, static_cast<uint64_t>(v), 1);
        view = std::string_view(p, static_cast<size_t>(end - p));
    }
    Digits(const Digits&) = delete;
    Digits& operator=(const Digits&) = delete;
};

// Plain text of a finite value with at least `minFraction` fraction digits.
// The text is sized first and starts as zeros, so padding costs nothing.
std::string plainText(const Decimal& d, int64_t minFraction, bool minus = false) {
    // 12345 * 10^-3 with five places takes two integer digits and a fraction of five: "12.34500".
    // For 5 * 10^-3 the integer part is the zero already there, and the digit goes two places into
    // the fraction: "0.005".
    Digits digits(d);
    std::string_view s = digits.view;
    int64_t e = d.exponent();
    size_t k = e < 0 ? static_cast<size_t>(-e) : 0;  // digits after the point
    size_t intLen;
    if (e >= 0) {
        intLen = s.size() + (s != "0" ? static_cast<size_t>(e) : 0);
    } else {
        intLen = s.size() > k ? s.size() - k : 1;
    }
    size_t frac = std::max(k, static_cast<size_t>(std::max<int64_t>(0, minFraction)));
    std::string out((minus ? 1 : 0) + intLen + (frac ? frac + 1 : 0), '0');
    char* p = out.data();
    if (minus) *p++ = '-';
    if (e >= 0) {
        std::memcpy(p, s.data(), s.size());
    } else if (s.size() > k) {
        std::memcpy(p, s.data(), s.size() - k);
    }
    p += intLen;
    if (frac) {
        *p++ = '.';
        if (s.size() > k) {
            std::memcpy(p, s.data() + (s.size() - k), k);
        } else {
            std::memcpy(p + (k - s.size()), s.data(), s.size());
        }
    }
    return out;
}

}  // namespace

std::string Decimal::toFixed(int dp) const {
    if (dp < 0) throw CalcError("小数位数不能小于0");
    if (dp > kMaxFixedDigits) throw CalcError("小数位数过大");
    if (!isFinite()) return specialText(*this);
    // Plain text of 1e999999999 would take gigabytes.
    if (scientificExponent() > kMaxFixedDigits) throw CalcError("数值过大，无法以定点形式显示");
    Decimal y = roundToPlaces(*this, dp, Rounding::HalfUp);
    // The minus comes from the value before rounding: -0.001 to two places reads "-0.00", while a
    // negative zero reads "0.00".
    return plainText(y, dp, neg_ && !isZero());
}

std::string Decimal::toString() const {
    if (!isFinite()) return specialText(*this);
    if (isZero()) return "0";
    int64_t e = scientificExponent();
    // Leading positions from -6 to 20 are written plainly, the same limits as JavaScript's number
    // text. Beyond them 15 * 10^-8 reads "1.5e-7" and 10^21 reads "1e+21".
    if (e > -7 && e < 21) return plainText(*this, 0, neg_);
    Digits digits(*this);
    std::string_view s = digits.view;
    std::string out;
    if (neg_) out += '-';
    out += s[0];
    if (s.size() > 1) {
        out += '.';
        out += s.substr(1);
    }
    out += e < 0 ? "e-" : "e+";
    out += std::to_string(e < 0 ? -e : e);
    return out;
}

double Decimal::toDouble() const {
    if (isNaN()) return std::nan("");
    if (isInfinite()) return neg_ ? -HUGE_VAL : HUGE_VAL;
    // Hands strtod an integer with an exponent. Without a decimal point the text does not depend
    // on the locale. The sign is put on last, so negative zero keeps it.
    Digits digits(*this);
    std::string s(digits.view);
    s += 'e';
    s += std::to_string(exp_);
    double v = std::strtod(s.c_str(), nullptr);
    return neg_ ? -v : v;
}

// ---- context arithmetic ----

namespace {

Decimal zeroWithSign(bool neg) {
    Decimal z;
    return neg ? -z : z;
}

}  // namespace

Decimal add(const Decimal& a, const Decimal& b, const Context& ctx) {
    if (a.isNaN() || b.isNaN()) return Decimal::nan();
    if (a.isInfinite() || b.isInfinite()) {
        if (a.isInfinite() && b.isInfinite() && a.isNegative() != b.isNegative()) return Decimal::nan();
        return a.isInfinite() ? a : b;
    }
    if (a.isZero() && b.isZero()) {
        if (a.isNegative() == b.isNegative()) return a;
        // Zeros of opposite sign add up to positive zero, or to negative zero when rounding to
        // Floor; exact cancellation further down follows the same rule.
        return zeroWithSign(ctx.rounding == Rounding::Floor);
    }
    if (a.isZero()) return round(b, ctx);
    if (b.isZero()) return round(a, ctx);

    const Decimal* big = &a;
    const Decimal* small = &b;
    // `big` has the higher leading position. When the positions are equal it may still be the
    // smaller magnitude, so the subtraction below has to check.
    if (a.scientificExponent() < b.scientificExponent()) std::swap(big, small);
    int64_t tb = big->scientificExponent(), ts = small->scientificExponent();

    int64_t es = small->exponent();
    // A far smaller operand only decides which side of the big one the sum lies:
    // any stand-in strictly below the last place that matters rounds the same way.
    int64_t floorPos = std::min(big->exponent(), tb - static_cast<int64_t>(ctx.precision) - 3) - 1;
    // At precision 5, 1 + 10^-50 has floorPos -9, so 10^-9 stands in and the sum is 1000000001 *
    // 10^-9. That rounds to 1, or to 1.0001 with Up, without aligning fifty digits.
    bool standIn = ts < floorPos;
    if (standIn) es = floorPos;
    int64_t eb = big->exponent();
    int64_t e = std::min(eb, es);

    // Both aligned magnitudes within 38 digits: the sum fits two words.
    if (u128 x, y = 1; toU128(big->coefficient(), x) && (standIn || toU128(small->coefficient(), y)) &&
                       eb - e <= 38 - digitsU128(x) && es - e <= 38 - digitsU128(y)) {
        x *= kPow10U128[static_cast<size_t>(eb - e)];
        y *= kPow10U128[static_cast<size_t>(es - e)];
        bool nx = big->isNegative(), ny = small->isNegative();
        // With opposite signs the smaller is taken from the larger, as the type is unsigned; the
        // sign passed on below is that of the larger.
        u128 m = nx == ny ? x + y : (x >= y ? x - y : y - x);
        if (m == 0) return zeroWithSign(ctx.rounding == Rounding::Floor);
        return roundSmall(m, e, nx == ny || x >= y ? nx : ny, false, ctx.precision, ctx.rounding);
    }

    Mpz sb, ss;
    mpz_set(sb, big->coefficient());
    if (big->isNegative()) mpz_neg(sb, sb);
    if (standIn) {
        mpz_set_ui(ss, 1);
    } else {
        mpz_set(ss, small->coefficient());
    }
    if (small->isNegative()) mpz_neg(ss, ss);

    Mpz sum;
    mulPow10(sum, sb, static_cast<uint64_t>(eb - e));
    Mpz t;
    mulPow10(t, ss, static_cast<uint64_t>(es - e));
    mpz_add(sum, sum, t);
    if (mpz_sgn(sum) == 0) return zeroWithSign(ctx.rounding == Rounding::Floor);
    // The sign must be read before mpz_abs drops it, because rounding works on a magnitude.
    bool neg = mpz_sgn(sum) < 0;
    mpz_abs(sum, sum);
    return roundCoefficient(sum, e, neg, false, ctx.precision, ctx.rounding);
}

Decimal subtract(const Decimal& a, const Decimal& b, const Context& ctx) { return add(a, -b, ctx); }

Decimal multiply(const Decimal& a, const Decimal& b, const Context& ctx) {
    bool neg = a.isNegative() != b.isNegative();
    if (a.isNaN() || b.isNaN()) return Decimal::nan();
    if (a.isInfinite() || b.isInfinite()) {
        // Infinity times zero has no value; this must be asked before the infinite result is
        // returned.
        if (a.isZero() || b.isZero()) return Decimal::nan();
        return Decimal::infinity(neg);
    }
    if (a.isZero() || b.isZero()) return zeroWithSign(neg);
    // Factors of m and n bits give a product of at most m + n bits, so this test rules out
    // overflow.
    if (u128 x, y; toU128(a.coefficient(), x) && toU128(b.coefficient(), y) && bitLength(x) + bitLength(y) <= 128) {
        return roundSmall(x * y, a.exponent() + b.exponent(), neg, false, ctx.precision, ctx.rounding);
    }
    Mpz p;
    mpz_mul(p, a.coefficient(), b.coefficient());
    int64_t e = a.exponent() + b.exponent();
    return roundCoefficient(p, e, neg, false, ctx.precision, ctx.rounding);
}

namespace {

// floor(a * 10^shift / b) and whether it is inexact, in machine words: long
// division that brings down as many digits at a step as keep the remainder
// times the step within 38 digits. The caller sees to it that the quotient
// fits; false when the divisor leaves no room for a step.
bool divideInWords(u128 a, int64_t da, u128 b, int64_t db, int64_t shift, u128& q, bool& inexact) {
    // Scales a as far as 38 digits allow, but by no more than the shift. For 1 / 3 at precision 5
    // the shift is 6 and is used up here: q is 333333 with remainder 1.
    int64_t first = std::clamp<int64_t>(38 - da, 0, shift);
    auto divmod = [b](u128 n, u128& r) {
        if (b <= UINT64_MAX) {
            uint64_t r64;
            u128 q = divideByWord(n, static_cast<uint64_t>(b), r64);
            r = r64;
            return q;
        }
        u128 q = n / b;
        r = n - q * b;
        return q;
    };
    u128 r;
    q = divmod(a * kPow10U128[static_cast<size_t>(first)], r);
    // The remainder is below b and so has at most db digits; times 10^step it stays within 38.
    int64_t step = 38 - db;
    for (int64_t left = shift - first; left > 0; left -= step) {
        if (step <= 0) return false;
        u128 p = kPow10U128[static_cast<size_t>(std::min(left, step))];
        // Appends the next digits to the quotient. The old r is multiplied into the argument
        // before divmod() stores the new one.
        q = q * p + divmod(r * p, r);
    }
    inexact = r != 0;
    return true;
}

}  // namespace

Decimal divide(const Decimal& a, const Decimal& b, const Context& ctx) {
    bool neg = a.isNegative() != b.isNegative();
    if (a.isNaN() || b.isNaN()) return Decimal::nan();
    // The order of these tests matters: infinity over infinity and zero over zero must become NaN
    // before the more general cases answer.
    if (a.isInfinite()) return b.isInfinite() ? Decimal::nan() : Decimal::infinity(neg);
    if (b.isInfinite()) return zeroWithSign(neg);
    if (b.isZero()) return a.isZero() ? Decimal::nan() : Decimal::infinity(neg);
    if (a.isZero()) return zeroWithSign(neg);
    int64_t da = a.digitCount(), db = b.digitCount();
    // Scales a so that the quotient has at least one digit more than the precision. The rounding
    // digit is then real, and the remainder only has to say whether anything follows it.
    int64_t shift = std::max<int64_t>(0, ctx.precision + 1 - da + db);
    // With a shift the quotient has at most precision + 2 digits.
    if (u128 n, den, q;
        (shift == 0 || ctx.precision <= 36) && toU128(a.coefficient(), n) && toU128(b.coefficient(), den)) {
        // The inexact flag goes in as `sticky`, so a quotient ending in an apparent half is not
        // taken for a tie. When no step fits, the GMP path below starts afresh.
        if (bool inexact; divideInWords(n, da, den, db, shift, q, inexact))
            return roundSmall(q, a.exponent() - b.exponent() - shift, neg, inexact, ctx.precision, ctx.rounding);
    }
    Mpz n, q, r;
    mulPow10(n, a.coefficient(), static_cast<uint64_t>(shift));
    mpz_tdiv_qr(q, r, n, b.coefficient());
    int64_t e = a.exponent() - b.exponent() - shift;
    return roundCoefficient(q, e, neg, mpz_sgn(r) != 0, ctx.precision, ctx.rounding);
}

}  // namespace aq
