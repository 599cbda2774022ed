#pragma once
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace aq {

struct FormatOverrides {
    std::optional<int> decimalPlaces, significantDigits;
    std::optional<bool> keepTrailingZeros;
};

// Display text of decimal text; "" stays "". Throws CalcError on non-numbers.
std::string formatNumber(std::string_view value, const FormatOverrides& o = {});

// Display text of a JSON value: null gives "", numbers go through their
// shortest round-trip text.
std::string formatJsonNumber(const nlohmann::ordered_json& value, const FormatOverrides& o = {});

// Fills every key of `result` that the state holds directly or in the current
// pressure main unit.
void formatResults(const nlohmann::ordered_json& state, nlohmann::ordered_json& result);

}  // namespace aq
