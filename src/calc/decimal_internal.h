#pragma once
// Helpers shared by the decimal arithmetic files; not part of the public API.
#include <gmp.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "calc/decimal.h"

namespace aq {

// Owns one mpz_t.
struct Mpz {
    mpz_t v;
    Mpz() { mpz_init(v); }
    explicit Mpz(unsigned long n) { mpz_init_set_ui(v, n); }
    Mpz(const Mpz&) = delete;
    Mpz& operator=(const Mpz&) = delete;
    ~Mpz() { mpz_clear(v); }
    operator __mpz_struct*() { return v; }
    operator const __mpz_struct*() const { return v; }
    // GMP's macros (mpz_sgn, mpz_odd_p) dereference their argument.
    __mpz_struct* operator->() { return v; }
    const __mpz_struct* operator->() const { return v; }
};

// 10^n; small powers come from a table.
void pow10(mpz_t out, uint64_t n);
void mulPow10(mpz_t out, const mpz_t a, uint64_t n);
// Most values the tools compute have coefficients of at most 38 digits; these
// are worked in two machine words instead of through GMP's general routines.
using u128 = unsigned __int128;
// |a| when it fits in two limbs.
inline bool toU128(const mpz_t a, u128& out) {
    int n = a->_mp_size < 0 ? -a->_mp_size : a->_mp_size;
    if (n > 2) return false;
    out = n == 0 ? 0 : a->_mp_d[0];
    if (n == 2) out |= static_cast<u128>(a->_mp_d[1]) << 64;
    return true;
}
void setU128(mpz_t z, u128 v);

inline constexpr std::array<u128, 39> kPow10U128 = [] {
    std::array<u128, 39> t{};
    t[0] = 1;
    for (size_t i = 1; i < t.size(); ++i) t[i] = t[i - 1] * 10;
    return t;
}();

// 10^n for n <= 38.
inline u128 pow10U128(int n) { return kPow10U128[static_cast<size_t>(n)]; }

// Decimal digits of v (0 for zero).
inline int digitsU128(u128 v) {
    if (v == 0) return 0;
    auto hi = static_cast<uint64_t>(v >> 64);
    int bits = hi ? 128 - __builtin_clzll(hi) : 64 - __builtin_clzll(static_cast<uint64_t>(v));
    // floor(bits * log10 2), then one comparison settles the digit count.
    int t = (bits * 1233) >> 12;
    return t + (v >= kPow10U128[static_cast<size_t>(t)] ? 1 : 0);
}

// n / d for a divisor of one word, with the remainder. The processor divides
// two words by one when the quotient fits a word; the general 128-bit routine
// spends as long again finding that out.
inline u128 divideByWord(u128 n, uint64_t d, uint64_t& rem) {
#if defined(__x86_64__)
    auto hi = static_cast<uint64_t>(n >> 64), lo = static_cast<uint64_t>(n);
    uint64_t qhi = hi / d, qlo;
    hi %= d;
    __asm__("divq %[d]" : "=a"(qlo), "=d"(rem) : [d] "rm"(d), "a"(lo), "d"(hi) : "cc");
    return static_cast<u128>(qhi) << 64 | qlo;
#else
    rem = static_cast<uint64_t>(n % d);
    return n / d;
#endif
}

// decimalDigits beyond two words.
int64_t decimalDigitsOfWide(const mpz_t a);

// Exact number of decimal digits of |a| (0 for zero).
inline int64_t decimalDigits(const mpz_t a) {
    if (u128 v; toU128(a, v)) return digitsU128(v);
    return decimalDigitsOfWide(a);
}

// Rounds neg * (c + sticky) * 10^e to ctx; sticky means the true magnitude lies
// strictly between c and c+1 units of 10^e. With sticky set, c must carry more
// than ctx.precision digits. c is consumed.
Decimal roundCoefficient(mpz_t c, int64_t e, bool neg, bool sticky, int precision, Rounding mode);

// roundCoefficient for a non-zero coefficient held in two words.
Decimal roundSmall(u128 c, int64_t e, bool neg, bool sticky, int precision, Rounding mode);

// Whether a magnitude whose dropped part compares to half as `cmpHalf`
// (-1 below, 0 tie, 1 above; `zero` when nothing was dropped) rounds up.
bool roundsAway(Rounding mode, bool neg, bool zero, int cmpHalf, bool lastDigitOdd);

struct DecimalAccess {
    static int64_t& exp(Decimal& d) { return d.exp_; }
    static bool& neg(Decimal& d) { return d.neg_; }
    static Decimal::Kind& kind(Decimal& d) { return d.kind_; }
    static void normalize(Decimal& d) { d.normalize(); }
};

}  // namespace aq
