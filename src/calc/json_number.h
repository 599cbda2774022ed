#pragma once
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

#include "calc/decimal.h"

namespace aq {

// Decimal text of a JSON number or string; nothing for other kinds. Floating
// numbers go through their shortest round-trip text.
template <class Json>
std::optional<std::string> jsonNumberText(const Json& v) {
    if (v.is_string()) return v.template get<std::string>();
    if (v.is_number_integer()) return v.dump();
    if (v.is_number_float()) return Decimal::fromDouble(v.template get<double>()).toString();
    return std::nullopt;
}

}  // namespace aq
