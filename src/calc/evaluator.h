#pragma once
#include <map>
#include <string>
#include <string_view>

#include "calc/decimal.h"

namespace aq {

// Evaluates a formula with the precision and rounding of the current options;
// returns decimal text. Throws CalcError with the user-facing message.
std::string evaluateFormula(std::string_view formula, const std::map<std::string, std::string>& variables = {});

// The evaluator context built from the current options (validated).
Context evaluatorContext();

}  // namespace aq
