#include "app/store_json.h"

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
    if (d != std::floor(d) || d < std::numeric_limits<int>::min() || d > std::numeric_limits<int>::max())
        return false;
    field = static_cast<int>(d);
    return true;
}

std::string trimBlanks(const std::string& text) {
    // ASCII blanks plus the Unicode spaces, line separators and BOM.
    static constexpr std::string_view kWide[] = {
        "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006", "\u2007",
        "\u2008", "\u2009", "\u200A", "\u2028", "\u2029", "\u202F", "\u205F", "\u3000", "\uFEFF"};
    std::string_view s = text;
    auto blankAtFront = [&]() -> size_t {
        if (s.empty()) return 0;
        if (std::string_view(" \t\n\v\f\r").find(s.front()) != std::string_view::npos) return 1;
        for (auto w : kWide)
            if (s.starts_with(w)) return w.size();
        return 0;
    };
    auto blankAtBack = [&]() -> size_t {
        if (s.empty()) return 0;
        if (std::string_view(" \t\n\v\f\r").find(s.back()) != std::string_view::npos) return 1;
        for (auto w : kWide)
            if (s.ends_with(w)) return w.size();
        return 0;
    };
    while (size_t n = blankAtFront()) s.remove_prefix(n);
    while (size_t n = blankAtBack()) s.remove_suffix(n);
    return std::string(s);
}

}  // namespace aq
