#pragma once
// No result is ever a non-number: what the formulas give back as NaN or
// Infinity is found in the form state or result record after a calculation,
// and named by the field the user sees.
#include <optional>
#include <string>
#include <nlohmann/json.hpp>

namespace aq {

// The first member holding NaN or ±Infinity, alone or inside a composed
// text or list; nothing when every value is a number or plain text.
std::optional<std::string> firstNonNumber(const nlohmann::ordered_json& record);

// Members that hold a non-number become empty text.
void blankNonNumbers(nlohmann::ordered_json& record);

// The label the view shows for `key` (its row's label, or its table column),
// else the key's name without prefix, unit and row number.
std::string fieldLabel(const nlohmann::ordered_json& view, const std::string& key);

}  // namespace aq
