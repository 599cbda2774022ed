// Hydrostatic test pressure of fire, sprinkler and supply pipes from the
// working pressure, for ten combinations of system class and pipe material.
#include "calc/decimal.h"
#include "calc/errors.h"
#include "calc/evaluator.h"
#include "calc/format.h"
#include "calc/options.h"
#include "calc/units.h"
#include "tools/registry.h"
#include "tools/view.h"

namespace aq {
namespace {

using J = nlohmann::ordered_json;

// text is what the user sees and must hold the unit's name between full-width parentheses, because
// unitName cuts it out from there.
struct PressureUnit {
    int value;
    const char* text;
    const char* conversion;  // the unit name convertPressure reads
};

const PressureUnit kUnits[] = {{1, "兆帕（MPa）", "MPa"},     {2, "千帕（kPa）", "KPa"},
                               {3, "米水柱（mH2O）", "mH2O"}, {4, "公斤力/平方厘米（Kgf/cm2）", "kgf/cm2"},
                               {5, "巴（bar）", "bar"},       {6, "磅力/平方英寸（PSI）", "PSI"}};

// Must equal the number of entries in kRules. With fewer entries the rest would hold null function
// pointers, which calculate would call; with more the array would not compile.
constexpr int kRows = 10;

J initialState() {
    return J{{"I_总行数", 0},
             {"S_工作压力", "0.5"},
             {"I_工作压力单位id", 1},
             {"S_工作压力单位", ""},
             {"S_工作压力单位_suffix", ""}};
}

// Row keys are numbered from 1: the material of the third row is S_管材3.
std::string rowKey(const char* key, int k) { return std::string(key) + std::to_string(k); }

// The name between the full-width parentheses.
std::string unitName(const std::string& t) {
    // The parentheses take several bytes each, so the cut uses their size instead of 1. "兆帕（MPa）"
    // gives "MPa", and text without both parentheses gives an empty name.
    const std::string open = "（", close = "）";
    auto a = t.find(open);
    // The search for the closing parenthesis starts at the opening one, so an earlier stray one
    // cannot make the length negative.
    auto b = t.find(close, a == std::string::npos ? 0 : a);
    if (a == std::string::npos || b == std::string::npos) return {};
    return t.substr(a + open.size(), b - a - open.size());
}

// "Kgf/cm2" becomes "Kgfcm2"; names without a slash come back unchanged.
std::string withoutFirstSlash(std::string t) {
    auto p = t.find('/');
    if (p != std::string::npos) t.erase(p, 1);
    return t;
}

// Both limits are inclusive, which decides the branch taken at exactly 1.0, 0.5, 0.6 or 0.1 MPa.
bool atMost(const std::string& p, const char* limit) { return Decimal(p) <= Decimal(limit); }
bool atLeast(const std::string& p, const char* limit) { return Decimal(p) >= Decimal(limit); }

// `value`, or `floor` when the value falls below it.
std::string notBelow(const std::string& value, const char* floor) {
    return Decimal(value) < Decimal(floor) ? std::string(floor) : value;
}

// Each rule takes the working pressure in MPa as text and returns the test pressure in MPa. The
// plain function pointer means that a lambda used here cannot capture anything.
struct TestRule {
    const char* system;
    const char* material;
    std::string (*pressure)(const std::string& p);
};

std::string times(const std::string& p, const char* k) { return evaluateFormula(std::string(k) + "*" + p); }
std::string plus(const std::string& p, const char* k) { return evaluateFormula(p + "+" + k); }

// Up to 1.0 MPa it is 1.5 times the pressure but at least 1.4; above that it is the pressure plus
// 0.4. So 0.5 gives 0.75, raised to 1.4, while 1.0 gives 1.5 and 1.2 gives 1.6.
std::string steelFire(const std::string& p) {
    return atMost(p, "1.0") ? notBelow(times(p, "1.5"), "1.4") : plus(p, "0.4");
}
// Both branches meet at 0.5 MPa, where doubling and adding 0.5 each give 1.0. 0.3 gives 0.6 and
// 0.8 gives 1.3.
std::string ductileIron(const std::string& p) { return atMost(p, "0.5") ? times(p, "2") : plus(p, "0.5"); }

// The order here is the order of the rows on screen and in the stored keys. The last two rules
// return "0" below 0.1 MPa. At 0.5 MPa the last one gives 0.75, raised to its floor of 0.8.
const TestRule kRules[kRows] = {
    {"消防给水(除自喷)", "钢管", steelFire},
    {"消防给水(除自喷)", "球墨铸铁管", ductileIron},
    {"消防给水(除自喷)", "钢丝网骨架塑料管", [](const std::string& p) { return notBelow(times(p, "1.5"), "0.8"); }},
    {"自喷", "所有", steelFire},
    {"室内、室外给水", "所有", [](const std::string& p) { return notBelow(times(p, "1.5"), "0.6"); }},
    {"公共设施、工业企业室外给水", "钢管", [](const std::string& p) { return notBelow(plus(p, "0.5"), "0.9"); }},
    {"公共设施、工业企业室外给水", "球墨铸铁管", ductileIron},
    {"公共设施、工业企业室外给水", "预(自)应力混凝土管、预应力钢筒混凝土管",
     [](const std::string& p) { return atMost(p, "0.6") ? times(p, "1.5") : plus(p, "0.3"); }},
    {"公共设施、工业企业室外给水", "现浇钢筋混凝土管渠",
     [](const std::string& p) { return atLeast(p, "0.1") ? times(p, "1.5") : std::string("0"); }},
    {"公共设施、工业企业室外给水", "化学建材管",
     [](const std::string& p) { return atLeast(p, "0.1") ? notBelow(times(p, "1.5"), "0.8") : std::string("0"); }},
};

// Converts the working pressure to MPa, applies the ten rules to it and stores one numbered row
// for each.
bool calculate(ToolSession& s) {
    J& st = s.state;
    // The count is zeroed and the old row keys are erased first, so if the calculation stops
    // early, viewOf draws no rows from a previous run.
    st["I_总行数"] = 0;
    for (int k = 1; k <= kRows; ++k)
        for (const char* key : {"S_系统类型", "S_管材", "S_试验压力"}) st.erase(rowKey(key, k));

    const long long id = st["I_工作压力单位id"].get<long long>();
    const PressureUnit* unit = nullptr;
    for (const auto& u : kUnits)
        if (u.value == id) unit = &u;
    if (!unit) {
        s.toast({"没有发现合适的压力转换程序"});
        return false;
    }
    st["S_工作压力单位"] = unitName(unit->text);
    st["S_工作压力单位_suffix"] = withoutFirstSlash(unitName(unit->text));

    auto p = convertPressure(unit->conversion, text(st, "S_工作压力"));
    // A failed conversion is raised as an error instead of a toast, and the row count is still 0
    // at that point.
    if (!p) throw CalcError("工作压力无法换算为MPa");
    // A pipe under no pressure has no test pressure; the rules below would
    // still give numbers (1.4 MPa, or negative ones).
    if (!(Decimal(p->S_mpa) > Decimal())) {
        s.toast({"工作压力必须大于0"});
        return false;
    }
    // The pressure is stored in all six units, but the rules work on the MPa value alone, as their
    // limits are in MPa.
    st["S_工作压力_mpa"] = p->S_mpa;
    st["S_工作压力_kpa"] = p->S_kpa;
    st["S_工作压力_mh2o"] = p->S_mh2o;
    st["S_工作压力_kgfcm2"] = p->S_kgfcm2;
    st["S_工作压力_bar"] = p->S_bar;
    st["S_工作压力_psi"] = p->S_psi;

    // The test pressures are worked out in full before the first row is written, so an error in
    // one rule leaves no half-filled table.
    std::vector<std::string> pressures;
    for (const auto& rule : kRules) pressures.push_back(rule.pressure(p->S_mpa));
    for (int k = 1; k <= kRows; ++k) {
        st[rowKey("S_系统类型", k)] = kRules[k - 1].system;
        st[rowKey("S_管材", k)] = kRules[k - 1].material;
        st[rowKey("S_试验压力", k)] = pressures[k - 1];
    }
    // Set last, because viewOf takes this count as the sign that the rows are there.
    st["I_总行数"] = kRows;
    return true;
}

// A test pressure (MPa) in the main unit, always in the fixed form.
std::string shownPressure(const std::string& mpa) {
    // Only KPa and mH2O lead to a conversion; with any other main unit the value is shown in MPa.
    const std::string unit = calcOptions().pressureMainUnit;
    std::string value = mpa;
    std::string shownUnit = "MPa";
    if (unit == "KPa" || unit == "mH2O") {
        auto p = convertPressure("MPa", mpa);
        // An empty cell is shown when the value cannot be converted.
        if (!p) return "";
        value = unit == "KPa" ? p->S_kpa : p->S_mh2o;
        shownUnit = pressureUnitLabel(unit);
    }
    // These overrides apply to this one call, so the column keeps its fixed form whatever the
    // general settings for significant digits and trailing zeros are.
    FormatOverrides o;
    o.significantDigits = 0;
    o.keepTrailingZeros = true;
    return formatNumber(value, o) + " " + shownUnit;
}

J viewOf(const ToolSession& s) {
    using namespace view;
    J unitOptions = J::array();
    for (const auto& u : kUnits) unitOptions.push_back({u.value, u.text});
    J params = J::array();
    params.push_back(row({label("工作压力：", 0), input(s, "S_工作压力", "填入和下方单位匹配的压力值")}));
    params.push_back(row({label("压力单位：", 0), select(s, "I_工作压力单位id", unitOptions)}));

    // The table is placed in the results section, which is why the list of result rows returned
    // below is empty.
    J table{{"kind", "table"},
            {"section", "results"},
            {"columns", {"系统分类", "管材", "试验压力"}},
            {"widths", {80, 80, 50}},
            {"align", {"left", "left", ""}},
            {"height", 460},
            {"striped", true},
            {"bordered", true},
            {"rows", J::array()}};
    const long long rows = s.state["I_总行数"].get<long long>();
    // The second bound caps a stored count larger than the number of rules.
    for (int k = 1; k <= rows && k <= kRows; ++k) {
        const std::string pressure = rowKey("S_试验压力", k);
        table["rows"].push_back(row({view::text(rowKey("S_系统类型", k), text(s.state, rowKey("S_系统类型", k))),
                                     view::text(rowKey("S_管材", k), text(s.state, rowKey("S_管材", k))),
                                     view::text(pressure, shownPressure(text(s.state, pressure)))}));
    }
    return J{{"params", params}, {"results", J::array()}, {"tables", J::array({table})}};
}

}  // namespace

const ToolDef& tool1008() {
    static const ToolDef def{
        .id = 1008,
        .title = "管道试验压力计算",
        .category = 1,
        .hint = "计算给水、消防管道的试验压力",
        .initials = "gdsyyljs",
        .savedKeys = {"S_工作压力", "I_工作压力单位id", "S_工作压力单位", "S_工作压力单位_suffix"},
        .initialState = initialState,
        .setDefaults =
            [](ToolSession& s) {
                // Zeroing the count empties the table until the next calculation, which also sets
                // the unit's name again from its id.
                s.state["I_总行数"] = 0;
                s.state["S_工作压力"] = "0.5";
                s.state["I_工作压力单位id"] = 1;
                s.state["S_工作压力单位"] = "";
            },
        .calculate = calculate,
        .bookOptions =
            [](const ToolSession& s) {
                BookOptions o;
                // Unit 1 is MPa already, so there is no conversion to show and the block is
                // removed whole. For the other units only its marks go.
                o.remove = {{"工作压力转换", s.state["I_工作压力单位id"] == 1 ? "DeleteAll" : "DeleteSignOnly"}};
                return o;
            },
        .view = viewOf,
        .numericFields = {"S_工作压力"},
    };
    return def;
}

}  // namespace aq
