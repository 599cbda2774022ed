/*
 * Describes the options panel in tables and uses them both to build the page's view and to apply
 * edits. Each table row ties a key to a member of Options through a pointer to member, so
 * optionsPanelView and applyPanelValue cannot disagree about which field a key means. Edits arrive
 * as JSON, are checked by the kind of field and then written, and a refused value throws before
 * its field is touched. The pressure unit has no table and is handled by its own key.
 */
#include "app/options_panel.h"

#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "calc/blanks.h"
#include "calc/units.h"
#include "store/product.h"

namespace aq {

namespace {

using nlohmann::json;

// A no-break space keeps the label and its unit on one line and is not collapsed when the page
// renders it.
#define NB "\u00A0"

struct NumberBox {
    const char* key;
    const char* label;
    // Adding a number box takes one row in the table below; the view, the typed edit and the step
    // buttons all find it there.
    int Options::*field;
};
constexpr NumberBox kNumberBoxes[] = {
    {"decimalPlaces", "显示小数位数：", &Options::decimalPlaces},
    {"significantDigits", "最小有效数字：", &Options::significantDigits},
};

struct TextField {
    const char* key;
    const char* label;
    const char* unit;
    std::string Options::*field;
};
constexpr TextField kTextFields[] = {
    {"mpa2Shuizhu", "压力单位换算：" NB NB NB NB "1MPa" NB "=" NB, NB "mH2O", &Options::mpa2Shuizhu},
    {"mpa2PSI", "1MPa" NB "=" NB, NB "PSI", &Options::mpa2PSI},
    {"mpa2Kgfcm2", "1MPa" NB "=" NB, NB "kgf/cm2", &Options::mpa2Kgfcm2},
    {"const_g_ms2", "常量定义：重力加速度" NB "g=" NB, NB "m/s2", &Options::const_g_ms2},
    {"const_P0_KPa", "标准大气压P0=" NB, NB "kPa", &Options::const_P0_KPa},
};

struct CheckBox {
    const char* key;
    const char* text;
    bool Options::*field;
    // Leaves the row out of the view when the page does not run in the desktop host.
    bool desktopOnly;
};
constexpr CheckBox kCheckBoxes[] = {
    {"syncOption", "自动同步配置", &Options::syncOption, false},
    {"showAllVariant", "在计算书显示全部数据", &Options::showAllVariant, false},
    {"autoRestoreFormSize", "启动时自动恢复至上次窗体大小", &Options::autoRestoreFormSize, true},
    {"autoUpdate", "自动检查更新", &Options::autoUpdate, false},
};

#undef NB

constexpr const char* kUnitKey = "pressureMainUnit";

// Returns null when the key is not in the table, which lets applyPanelValue try one table after
// another.
template <typename T, std::size_t N>
const T* findField(const T (&fields)[N], std::string_view key) {
    for (const T& f : fields)
        if (key == f.key) return &f;
    return nullptr;
}

bool isPressureUnit(const std::string& unit) {
    for (const auto& u : pressureMainUnits())
        if (u.value == unit) return true;
    return false;
}

int clampBox(long long v) {
    if (v < kNumberBoxMin) return kNumberBoxMin;
    if (v > kNumberBoxMax) return kNumberBoxMax;
    return static_cast<int>(v);
}

}  // namespace

AboutSettings defaultAboutSettings(const std::string& serviceUrl) {
    // The values are matched to the fields of AboutSettings by position, so their order must
    // follow the struct.
    return {serviceUrl, "826457301", serviceUrl + "/join-group.html", "京ICP备2026000001号-1"};
}

int numberBoxValue(std::string_view typed, int current) {
    std::string t = typedNumber(typed);
    if (t.empty()) return current;
    char* end = nullptr;
    double d = std::strtod(t.c_str(), &end);
    // The whole text must be a number; a partial match or NaN keeps the current value.
    if (end != t.c_str() + t.size() || std::isnan(d)) return current;
    // The range is checked on the double, before rounding, because std::llround has no defined
    // result for infinity or for values beyond long long. What is left lies between 0 and 9: 2.5
    // becomes 3 and 8.6 becomes 9.
    if (d <= kNumberBoxMin) return kNumberBoxMin;
    if (d >= kNumberBoxMax) return kNumberBoxMax;
    return clampBox(std::llround(d));
}

void applyPanelValue(Options& options, std::string_view key, const json& value) {
    if (const NumberBox* box = findField(kNumberBoxes, key)) {
        int& field = options.*box->field;
        // A JSON number is turned back into text so that it is rounded and clamped exactly like a
        // typed one; 12 ends as 9.
        if (value.is_number()) field = numberBoxValue(value.dump(), field);
        else if (value.is_string()) field = numberBoxValue(value.get_ref<const std::string&>(), field);
        else throw std::invalid_argument(std::string(key) + " takes a number");
        return;
    }
    if (const TextField* f = findField(kTextFields, key)) {
        if (!value.is_string()) throw std::invalid_argument(std::string(key) + " takes a text");
        // The field stays a string, holding what typedNumber makes of the text.
        options.*f->field = typedNumber(value.get_ref<const std::string&>());
        return;
    }
    if (key == kUnitKey) {
        // The type is tested first, so a value that is not a string gets this message rather than
        // a JSON conversion error.
        if (!value.is_string() || !isPressureUnit(value.get<std::string>()))
            throw std::invalid_argument("pressureMainUnit takes MPa, KPa or mH2O");
        options.pressureMainUnit = value.get<std::string>();
        return;
    }
    if (const CheckBox* c = findField(kCheckBoxes, key)) {
        if (!value.is_boolean()) throw std::invalid_argument(std::string(key) + " takes true or false");
        options.*c->field = value.get<bool>();
        return;
    }
    throw std::invalid_argument("the panel does not edit " + std::string(key));
}

void stepNumberBox(Options& options, std::string_view key, int delta) {
    const NumberBox* box = findField(kNumberBoxes, key);
    if (!box) throw std::invalid_argument("no number box " + std::string(key));
    // This also refuses 0, so a caller that sends no step gets an error instead of silence.
    if (delta != 1 && delta != -1) throw std::invalid_argument("a number box steps by 1");
    int& field = options.*box->field;
    // At the ends of the range the buttons do nothing.
    if (field + delta < kNumberBoxMin || field + delta > kNumberBoxMax) return;
    field += delta;
}

std::string displayAddress(std::string_view url) {
    // At most one scheme is removed, and it must be in lower case; other addresses are shown
    // unchanged.
    for (std::string_view scheme : {"https://", "http://"})
        if (url.starts_with(scheme)) return std::string(url.substr(scheme.size()));
    return std::string(url);
}

// The rows appear in the order they are pushed here: number boxes, the unit choice, text fields
// and check boxes.
json optionsPanelView(const Options& options, const AboutSettings& about, bool desktopHost) {
    json general = json::array();
    for (const NumberBox& b : kNumberBoxes)
        general.push_back({{"kind", "number"},
                           {"key", b.key},
                           {"label", b.label},
                           {"col", 0},
                           {"value", options.*b.field},
                           {"min", kNumberBoxMin},
                           {"max", kNumberBoxMax}});
    // It has to start as an array: pushing two strings then adds a [value, text] pair, where an
    // object would take the first as a key.
    json units = json::array();
    for (const auto& u : pressureMainUnits()) units.push_back({u.value, u.text});
    general.push_back({{"kind", "select"},
                       {"key", kUnitKey},
                       {"label", "压力主单位："},
                       {"col", 0},
                       {"value", options.pressureMainUnit},
                       {"options", units}});
    for (const TextField& f : kTextFields)
        general.push_back({{"kind", "text"},
                           {"key", f.key},
                           {"label", f.label},
                           {"col", 1},
                           {"value", options.*f.field},
                           {"unit", f.unit},
                           {"unitCol", 2}});
    for (const CheckBox& c : kCheckBoxes) {
        if (c.desktopOnly && !desktopHost) continue;
        general.push_back({{"kind", "check"}, {"key", c.key}, {"text", c.text}, {"value", options.*c.field}});
    }
    return {{"general", {{"title", "通用设置"}, {"rows", general}}},
            {"about",
             {{"title", "关于软件"},
              {"version", std::string(kProductVersion)},
              {"groupNumber", about.groupNumber},
              {"groupLink", about.groupLink},
              {"address", displayAddress(about.serviceUrl)},
              {"recordNumber", about.recordNumber}}}};
}

}  // namespace aq
