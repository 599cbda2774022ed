#pragma once
// Arbitrary-precision decimal numbers: a GMP integer coefficient times a power
// of ten, with NaN and signed infinities. Arithmetic rounds once, exactly, to a
// context's significant digits. Coefficients of up to two words are held in
// the number itself, so most values the tools compute never allocate.
#include <gmp.h>

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace aq {

enum class Rounding : int { Up = 0, Down, Ceil, Floor, HalfUp, HalfDown, HalfEven, HalfCeil, HalfFloor };

struct Context {
    int precision = 20;
    Rounding rounding = Rounding::HalfUp;
};

// The context of the shared number type; options never change it.
inline constexpr Context kFixedContext{20, Rounding::HalfUp};

// Exponents beyond these overflow to Infinity or underflow to zero.
inline constexpr int64_t kMaxExponent = 9'000'000'000'000'000;
inline constexpr int64_t kMinExponent = -9'000'000'000'000'000;

class Decimal {
public:
    enum class Kind : unsigned char { Finite, Infinite, NaN };

    Decimal() = default;                      // zero
    explicit Decimal(std::string_view text);  // throws CalcError on non-numbers
    Decimal(const Decimal& other);
    Decimal(Decimal&& other) noexcept;
    Decimal& operator=(const Decimal& other);
    Decimal& operator=(Decimal&& other) noexcept;
    ~Decimal() {
        if (ownsLimbs()) mpz_clear(coef_);
    }

    static std::optional<Decimal> parse(std::string_view text);
    static Decimal fromDouble(double value);  // through the shortest round-trip text
    static Decimal fromInt(long long value);
    static Decimal nan();
    static Decimal infinity(bool negative);
    // sign * coefficient * 10^exponent; the coefficient must not be negative.
    static Decimal fromParts(bool negative, const mpz_t coefficient, int64_t exponent);
    static Decimal fromSmall(bool negative, unsigned __int128 coefficient, int64_t exponent);

    bool isZero() const { return kind_ == Kind::Finite && mpz_sgn(coef_) == 0; }
    bool isNaN() const { return kind_ == Kind::NaN; }
    bool isFinite() const { return kind_ == Kind::Finite; }
    bool isInfinite() const { return kind_ == Kind::Infinite; }
    bool isNegative() const { return neg_; }  // also -0 and -Infinity
    bool isInteger() const { return isFinite() && (isZero() || exp_ >= 0); }

    // Significant digits of the coefficient (0 for zero and specials).
    int64_t digitCount() const;
    // Exponent of the most significant digit, as in d.ddd × 10^e.
    int64_t scientificExponent() const;
    // Raw parts; the coefficient carries no trailing zeros.
    const __mpz_struct* coefficient() const { return coef_; }
    int64_t exponent() const { return exp_; }

    Decimal operator-() const;  // exact negation
    Decimal abs() const;

    // Fixed context: 20 significant digits, half-up.
    friend Decimal operator+(const Decimal& a, const Decimal& b);
    friend Decimal operator-(const Decimal& a, const Decimal& b);
    friend Decimal operator*(const Decimal& a, const Decimal& b);
    friend Decimal operator/(const Decimal& a, const Decimal& b);

    // Exact comparisons; NaN is unordered and unequal to everything.
    friend bool operator==(const Decimal& a, const Decimal& b);
    friend std::partial_ordering operator<=>(const Decimal& a, const Decimal& b);

    Decimal floor() const;                      // exact
    Decimal ceil() const;                       // exact
    Decimal acos() const;                       // fixed context
    std::string toFixed(int dp) const;          // half-up, never exponential
    Decimal toSignificantDigits(int sd) const;  // half-up
    std::string toString() const;               // exponential when the exponent is <= -7 or >= 21
    double toDouble() const;                    // correctly rounded

private:
    // Either a read-only view of small_ (alloc 0, as MPZ_ROINIT_N makes it) or
    // limbs GMP allocated (alloc > 0). Only the members below write it.
    mp_limb_t small_[2] = {0, 0};
    mpz_t coef_ = {{0, 0, small_}};
    int64_t exp_ = 0;
    bool neg_ = false;
    Kind kind_ = Kind::Finite;

    bool ownsLimbs() const { return coef_->_mp_alloc != 0; }
    void setSmall(unsigned __int128 v);
    void setCoefficient(const __mpz_struct* v);
    __mpz_struct* writableCoefficient();
    // Makes this a zero without freeing the limbs, which another took over.
    void dropLimbs() {
        small_[0] = small_[1] = 0;
        coef_->_mp_alloc = 0;
        coef_->_mp_size = 0;
        coef_->_mp_d = small_;
    }
    void copySmall(const Decimal& o) {
        small_[0] = o.small_[0];
        small_[1] = o.small_[1];
        coef_->_mp_size = o.coef_->_mp_size;
    }
    void normalize();
    void checkRange(int64_t digits);
    friend struct DecimalAccess;
};

// Copies and moves of small values are a few stores; they happen at every step
// of an evaluation, so they are kept where the compiler can see them.
inline Decimal::Decimal(const Decimal& o) : exp_(o.exp_), neg_(o.neg_), kind_(o.kind_) {
    if (o.ownsLimbs()) {
        setCoefficient(o.coef_);
    } else {
        copySmall(o);
    }
}

inline Decimal::Decimal(Decimal&& o) noexcept : exp_(o.exp_), neg_(o.neg_), kind_(o.kind_) {
    if (o.ownsLimbs()) {
        *coef_ = *o.coef_;
        o.dropLimbs();
    } else {
        copySmall(o);
    }
}

// Context arithmetic: the exact result rounded once.
Decimal add(const Decimal& a, const Decimal& b, const Context& ctx);
Decimal subtract(const Decimal& a, const Decimal& b, const Context& ctx);
Decimal multiply(const Decimal& a, const Decimal& b, const Context& ctx);
Decimal divide(const Decimal& a, const Decimal& b, const Context& ctx);
Decimal round(const Decimal& x, const Context& ctx);
Decimal roundToPlaces(const Decimal& x, int64_t dp, Rounding mode);

// Transcendental and power functions, correctly rounded in every mode.
Decimal power(const Decimal& x, const Decimal& y, const Context& ctx);
Decimal squareRoot(const Decimal& x, const Context& ctx);
Decimal naturalLog(const Decimal& x, const Context& ctx);
Decimal log10(const Decimal& x, const Context& ctx);
Decimal logBase(const Decimal& x, const Decimal& base, const Context& ctx);
Decimal exponential(const Decimal& x, const Context& ctx);
Decimal sine(const Decimal& x, const Context& ctx);
Decimal cosine(const Decimal& x, const Context& ctx);
Decimal tangent(const Decimal& x, const Context& ctx);
Decimal arcSine(const Decimal& x, const Context& ctx);
Decimal arcCosine(const Decimal& x, const Context& ctx);
Decimal arcTangent(const Decimal& x, const Context& ctx);

}  // namespace aq
