#pragma once
// Powers in double-double arithmetic with a rigorous error bound, for the
// common case of decimal powers; the MPFR route stays for everything else.
#include <optional>

#include "calc/decimal.h"
#include "calc/double_double.h"

namespace aq {

struct PowerEstimate {
    dd::DD value;  // x^y
    double bound;  // |value / x^y - 1| <= bound by the error analysis
};

// For x > 0 with coefficients of two words, exponents within 10^±60 and
// |y ln x| <= 600; nothing otherwise.
std::optional<PowerEstimate> estimatePower(const Decimal& x, const Decimal& y);

// x^y rounded to ctx when an enclosure sixteen times wider than the bound
// rounds one way; nothing when it does not or the estimate is out of reach.
std::optional<Decimal> fastPower(const Decimal& x, const Decimal& y, const Context& ctx);

}  // namespace aq
