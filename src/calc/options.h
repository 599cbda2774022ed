#pragma once
// The user's options as the calculation core reads them. The option store
// (src/app) owns persistence and keeps the core's copy current.
#include <string>

namespace aq {

struct Options {
    int decimalPrecision = 20;
    int decimalRounding = 4;
    int significantDigits = 2;
    int decimalPlaces = 2;
    bool keepTrailingZeros = true;
    std::string mpa2Shuizhu = "101.972";
    std::string mpa2PSI = "145.0377439";
    std::string mpa2Kgfcm2 = "10.1971621";
    std::string const_g_ms2 = "9.80665";
    std::string const_P0_KPa = "101.325";
    std::string pressureMainUnit = "MPa";
    bool showAllVariant = false;
    bool syncOption = false;
    bool autoRestoreFormSize = false;
    bool autoUpdate = true;
    int autoUpdateInterval = 7;
    int maxActiveToolCount = 9;
    bool disableSwipe = false;

    bool operator==(const Options&) const = default;
};

// Read at every evaluation and every formatting call.
const Options& calcOptions();
void setCalcOptions(const Options& options);

}  // namespace aq
