#pragma once
// What every tool shares around its calculation: toasts as data, input
// validation, record clearing and the template text decoding.
#include <functional>
#include <string>
#include <string_view>
#include <vector>
#include <nlohmann/json.hpp>

namespace aq {

struct Toast {
    std::string title;
    std::string icon = "none";
    int duration = 2000;
};
using ToastFn = std::function<void(const Toast&)>;

nlohmann::json toastJson(const Toast& t);

struct Field {
    std::string label;
    nlohmann::ordered_json value;  // text, number or null
};

// Shows at most one toast, for the first field that fails.
bool validateInputs(const ToastFn& toast, const std::vector<Field>& fields,
                    bool strictlyPositive = true);

// Texts become "", numbers 0, booleans false, anything else null; keys stay.
void clearRecord(nlohmann::ordered_json& record);

// URI percent-decoding of the delivered template text (UTF-8).
std::string percentDecode(std::string_view text);

// The value of a record member as text: strings as they are, numbers in
// their shortest form, anything else "".
std::string text(const nlohmann::ordered_json& record, const std::string& key);

// Blanks (space, tab, line breaks) removed from both ends.
std::string trim(std::string_view s);

// Every blank removed, inside too.
std::string withoutBlanks(const std::string& t);

// A table's range "a~b" gives b, trimmed; a single value gives itself.
std::string lastOfRange(const std::string& t);

// True when the text reads as a decimal number.
bool isNumber(std::string_view text);

}  // namespace aq
