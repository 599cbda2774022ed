/*
 * Lenient readers for single JSON values: each tests the type first and writes the field only when
 * the value fits, so a false result means the caller's default still stands.
 */
#include "store/store_json.h"

#include <cmath>
#include <limits>
#include <string_view>

namespace aq {

bool readText(const nlohmann::json& value, std::string& field) {
    if (value.is_string()) field = value.get<std::string>();
    else if (value.is_number()) field = value.dump();
    else if (value.is_boolean()) field = value.get<bool>() ? "true" : "false";
    else return false;
    return true;
}

bool readFlag(const nlohmann::json& value, bool& field) {
    if (value.is_boolean()) field = value.get<bool>();
    else if (value.is_number()) field = value.get<double>() != 0;
    else return false;
    return true;
}

bool readInt(const nlohmann::json& value, int& field) {
    if (!value.is_number()) return false;
    double d = value.get<double>();
    // The range is tested before the cast, because converting an out-of-range double to int is
    // undefined; 2.5 already fails the floor test.
    if (d != std::floor(d) || d < std::numeric_limits<int>::min() || d > std::numeric_limits<int>::max()) return false;
    field = static_cast<int>(d);
    return true;
}

}  // namespace aq
