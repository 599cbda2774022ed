#include "calc/format.h"

#include "calc/decimal.h"
#include "calc/errors.h"
#include "calc/json_number.h"
#include "calc/options.h"

namespace aq {

namespace {

// Only the digits before an exponent lose their zeros: 3.0500e-10 is 3.05e-10.
void stripTrailingZeros(std::string& s) {
    const size_t e = s.find_first_of("eE");
    std::string exponent = e == std::string::npos ? std::string() : s.substr(e);
    std::string digits = s.substr(0, e);
    if (digits.find('.') == std::string::npos) return;
    while (!digits.empty() && digits.back() == '0') digits.pop_back();
    if (!digits.empty() && digits.back() == '.') digits.pop_back();
    s = digits + exponent;
}

// Digits the text shows once sign, point and leading zeros are gone.
int shownSignificantDigits(const std::string& fixed) {
    std::string s = fixed;
    if (!s.empty() && s[0] == '-') s.erase(0, 1);
    if (auto dot = s.find('.'); dot != std::string::npos) s.erase(dot, 1);
    size_t lead = s.find_first_not_of('0');
    return lead == std::string::npos ? 0 : static_cast<int>(s.size() - lead);
}

}  // namespace

std::string formatNumber(std::string_view value, const FormatOverrides& o) {
    if (value.empty()) return "";
    const Options& opt = calcOptions();
    int dp = o.decimalPlaces.value_or(opt.decimalPlaces);
    int sd = o.significantDigits.value_or(opt.significantDigits);
    bool keep = o.keepTrailingZeros.value_or(opt.keepTrailingZeros);
    if (dp < 0 || sd < 0) throw CalcError("显示位数设置无效");
    Decimal d(value);
    std::string fixed = d.toFixed(dp);
    if (!keep) stripTrailingZeros(fixed);
    if (shownSignificantDigits(fixed) < sd) {
        std::string s = d.toSignificantDigits(sd).toString();
        if (!keep) stripTrailingZeros(s);
        return s;
    }
    return fixed;
}

std::string formatJsonNumber(const nlohmann::ordered_json& value, const FormatOverrides& o) {
    if (value.is_null()) return "";
    auto text = jsonNumberText(value);
    if (!text) throw CalcError("无效的数字：" + value.dump());
    return formatNumber(*text, o);
}

void formatResults(const nlohmann::ordered_json& state, nlohmann::ordered_json& result) {
    if (!result.is_object()) return;
    std::string unit;
    if (state.is_object()) {
        auto it = state.find("S_压力主单位");
        if (it != state.end() && it->is_string()) {
            unit = it->get<std::string>();
            for (char& c : unit)
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
    }
    for (auto& [key, value] : result.items()) {
        if (!state.is_object()) return;
        if (auto it = state.find(key); it != state.end()) {
            value = formatJsonNumber(*it);
            continue;
        }
        if (unit.empty()) continue;
        if (auto it = state.find(key + "_" + unit); it != state.end()) {
            value = formatJsonNumber(*it);
        } else if (auto itm = state.find(key + "_" + unit + "m"); itm != state.end()) {
            value = formatJsonNumber(*itm);
        }
    }
}

}  // namespace aq
