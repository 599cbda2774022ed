#pragma once
// What every tool shares around its calculation: toasts as data, input
// validation, record clearing and the template text decoding.
#include <functional>
#include <string>
#include <string_view>
#include <vector>
#include <nlohmann/json.hpp>

#include "calc/blanks.h"
#include "tools/toast.h"

namespace aq {

struct Field {
    std::string label;
    nlohmann::ordered_json value;  // text, number or null
};

// Shows at most one toast, for the first field that fails.
bool validateInputs(const ToastFn& toast, const std::vector<Field>& fields, bool strictlyPositive = true);

// Texts become "", numbers 0, booleans false, anything else null; keys stay.
void clearRecord(nlohmann::ordered_json& record);

// URI percent-decoding of the delivered template text (UTF-8).
std::string percentDecode(std::string_view text);

// The value of a record member as text: strings as they are, numbers in
// their shortest form, anything else "".
std::string text(const nlohmann::ordered_json& record, const std::string& key);

// A table's range "a~b" gives b, trimmed; a single value gives itself.
std::string lastOfRange(const std::string& t);

// True when the text reads as a finite decimal number.
bool isNumber(std::string_view text);

// A number the formulas cannot take: they read what is written into them as
// double-precision numbers, so beyond about 1.8e308 it would become Infinity,
// and a non-zero magnitude below about 4.9e-324 would become zero.
bool outOfRange(std::string_view text);

// What follows a field's label when its number is out of range.
inline constexpr const char* kOutOfRange = "数值超出范围";

}  // namespace aq
