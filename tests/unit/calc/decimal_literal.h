#pragma once
// D("1.5"): a decimal from its text, short enough for tables of cases.
#include "calc/decimal.h"

namespace aq::test {

inline Decimal D(const char* s) { return Decimal(s); }

}  // namespace aq::test
