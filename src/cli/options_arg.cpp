#include "cli/options_arg.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace aq::cli {

namespace {

template <class T>
void take(const nlohmann::json& obj, const char* name, T& field) {
    if (auto it = obj.find(name); it != obj.end()) field = it->get<T>();
}

}  // namespace

void applyOptionsJson(Options& o, const std::string& text) {
    nlohmann::json obj = nlohmann::json::parse(text);
    if (!obj.is_object()) throw std::runtime_error("--options must be a JSON object");
    static const char* const known[] = {
        "decimalPrecision",   "decimalRounding",     "significantDigits", "decimalPlaces",
        "keepTrailingZeros",  "mpa2Shuizhu",         "mpa2PSI",           "mpa2Kgfcm2",
        "const_g_ms2",        "const_P0_KPa",        "pressureMainUnit",  "showAllVariant",
        "syncOption",         "autoRestoreFormSize", "autoUpdate",        "autoUpdateInterval",
        "maxActiveToolCount", "disableSwipe"};
    for (const auto& [key, value] : obj.items()) {
        bool found = false;
        for (const char* k : known) found = found || key == k;
        if (!found) throw std::runtime_error("unknown option: " + key);
    }
    take(obj, "decimalPrecision", o.decimalPrecision);
    take(obj, "decimalRounding", o.decimalRounding);
    take(obj, "significantDigits", o.significantDigits);
    take(obj, "decimalPlaces", o.decimalPlaces);
    take(obj, "keepTrailingZeros", o.keepTrailingZeros);
    take(obj, "mpa2Shuizhu", o.mpa2Shuizhu);
    take(obj, "mpa2PSI", o.mpa2PSI);
    take(obj, "mpa2Kgfcm2", o.mpa2Kgfcm2);
    take(obj, "const_g_ms2", o.const_g_ms2);
    take(obj, "const_P0_KPa", o.const_P0_KPa);
    take(obj, "pressureMainUnit", o.pressureMainUnit);
    take(obj, "showAllVariant", o.showAllVariant);
    take(obj, "syncOption", o.syncOption);
    take(obj, "autoRestoreFormSize", o.autoRestoreFormSize);
    take(obj, "autoUpdate", o.autoUpdate);
    take(obj, "autoUpdateInterval", o.autoUpdateInterval);
    take(obj, "maxActiveToolCount", o.maxActiveToolCount);
    take(obj, "disableSwipe", o.disableSwipe);
}

}  // namespace aq::cli
