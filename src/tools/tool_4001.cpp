// Roof rainwater design flow: storm intensity from the local formula
// q = 167A1(1 + C·lgP)/(t + b)^n, the flow of the catchment, and the flow at the
// check return period that the system and the overflows must carry together.
#include "calc/decimal.h"
#include "calc/evaluator.h"
#include "calc/format.h"
#include "calc/units.h"
#include "tools/pipe_form.h"
#include "tools/registry.h"
#include "tools/result_rows.h"
#include "tools/stored_flow.h"
#include "tools/view.h"

namespace aq {
namespace {

using J = nlohmann::ordered_json;

// The L/s form is the formula's own text; these are converted from it.
constexpr FlowUnit kConvertedUnits[] = {FlowUnit::m3h, FlowUnit::m3s};

// Preset table columns.
constexpr int kCity = 1, kSource = 2, kForm = 3, kParameter = 4, kC = 5, kB = 6, kN = 7;

// Formula id 0 stands for typed parameters, form 2 for a parameter that already includes the
// factor 167, and 10 is the check return period in years. The other fields stay blank until
// setDefaults fills them or calculate writes them.
J initialState() {
    return J{{"I_暴雨公式id", 0},    {"S_暴雨公式", ""},      {"S_公式来源", ""},    {"I_雨力参数形式", 2},
             {"S_雨力参数", ""},     {"S_暴雨参数C", ""},     {"S_暴雨参数b", ""},   {"S_暴雨参数n", ""},
             {"S_设计重现期_a", ""}, {"S_降雨历时_min", ""},  {"S_径流系数", ""},    {"S_屋面面积_m2", ""},
             {"S_侧墙面积_m2", ""},  {"B_斜屋面系数", false}, {"I_校核重现期_a", 10}};
}

// The keys repeat state keys, because calculate writes its figures to the state and then hands
// both records to formatResults. A result renamed here must be renamed in calculate and viewOf
// too.
J initialResult() {
    return J{{"S_设计暴雨强度_lshm2", ""}, {"S_汇水面积_m2", ""},        {"S_设计雨水流量_ls", ""},
             {"S_设计雨水流量_m3h", ""},   {"S_校核暴雨强度_lshm2", ""}, {"S_校核雨水流量_ls", ""},
             {"S_溢流设施排水量_ls", ""}};
}

// Gives a pointer into s.local, valid only until onData replaces the presets. If an id occurs
// twice the first row wins.
const nlohmann::json* findPreset(const ToolSession& s, long long id) {
    // Id 0 is reserved for typed parameters and is never looked up. The contains test has to come
    // first, since indexing a const json object with an absent key is undefined.
    if (id == 0 || !s.local.contains("presets")) return nullptr;
    for (const auto& r : s.local["presets"])
        if (r[0].is_number_integer() && r[0].get<long long>() == id) return &r;
    return nullptr;
}

// Guards the get call: a value that is not an integer gives the fallback instead of an exception.
long long intOf(const J& v, long long fallback) { return v.is_number_integer() ? v.get<long long>() : fallback; }

void onData(ToolSession& s, const nlohmann::json& data) {
    // The tool works fully on typed parameters: no presets is no failure.
    s.local["presets"] = nlohmann::json::array();
    const auto it = data.find("datebase_StormIntensity");
    if (it == data.end() || !it->is_array()) return;
    // Only rows that reach column kN and have an integer id are kept. That is what lets react,
    // calculate and presetOptions index the columns without checking the size again.
    for (const auto& r : *it)
        if (r.is_array() && r.size() > kN && r[0].is_number_integer()) s.local["presets"].push_back(r);
}

// The defaults agree with each other: id 0 leaves the parameters editable, and form 2 means that
// 2001 is used as it stands, without another factor of 167.
void setDefaults(ToolSession& s) {
    J& st = s.state;
    st["I_暴雨公式id"] = 0;
    st["I_雨力参数形式"] = 2;
    st["S_雨力参数"] = "2001";
    st["S_暴雨参数C"] = "0.811";
    st["S_暴雨参数b"] = "8";
    st["S_暴雨参数n"] = "0.711";
    st["S_设计重现期_a"] = "5";
    st["S_降雨历时_min"] = "5";
    st["S_径流系数"] = "1.0";
    st["S_屋面面积_m2"] = "1000";
    st["S_侧墙面积_m2"] = "0";
    st["B_斜屋面系数"] = false;
    st["I_校核重现期_a"] = 10;
}

void react(ToolSession& s, const std::string& key) {
    if (key != "I_暴雨公式id") return;
    const nlohmann::json* row = findPreset(s, intOf(s.state["I_暴雨公式id"], 0));
    if (!row) return;  // "自定义" keeps the values and makes them editable
    J& st = s.state;
    // A form cell that is not an integer counts as form 2, the same fallback that calculate uses.
    st["I_雨力参数形式"] = (*row)[kForm].is_number_integer() ? (*row)[kForm].get<long long>() : 2;
    // The cells are turned into text because calculate joins the parameters into formula strings.
    st["S_雨力参数"] = cellText((*row)[kParameter]);
    st["S_暴雨参数C"] = cellText((*row)[kC]);
    st["S_暴雨参数b"] = cellText((*row)[kB]);
    st["S_暴雨参数n"] = cellText((*row)[kN]);
}

// Builds the formula as text and has it evaluated, so the arguments must already be valid numbers.
// With the defaults it is 2001*(1+0.811*lg(5))/((5+8)**0.711), about 506 L/(s·hm2).
std::string intensity(const std::string& a, const std::string& c, const std::string& p, const std::string& t,
                      const std::string& b, const std::string& n) {
    return evaluateFormula(a + "*(1+" + c + "*lg(" + p + "))/((" + t + "+" + b + ")**" + n + ")");
}

bool calculate(ToolSession& s) {
    J& st = s.state;
    clearRecord(s.result);
    // Each row pairs a field's label with its state key and the strict flag for validateInputs. C,
    // b and the side wall area are checked without strict; the side wall area is 0 by default and
    // has to pass.
    const struct {
        const char* label;
        const char* key;
        bool strict;
    } fields[] = {
        {"雨力参数", "S_雨力参数", true}, {"参数C", "S_暴雨参数C", false},        {"参数b", "S_暴雨参数b", false},
        {"参数n", "S_暴雨参数n", true},   {"设计重现期", "S_设计重现期_a", true}, {"降雨历时", "S_降雨历时_min", true},
        {"径流系数", "S_径流系数", true}, {"屋面面积", "S_屋面面积_m2", true},    {"侧墙面积", "S_侧墙面积_m2", false}};
    // Stops at the first field that fails, before any text reaches the evaluator.
    for (const auto& f : fields)
        if (!validateInputs(s.toaster(), {{f.label, st[f.key]}}, f.strict)) return false;

    const std::string psi = text(st, "S_径流系数");
    if (Decimal(psi) > Decimal("1")) {
        s.toast({"径流系数应大于0且不大于1"});
        return false;
    }

    const nlohmann::json* preset = findPreset(s, intOf(st["I_暴雨公式id"], 0));
    // The formula's name and source are written at calculation time, so they describe the choice
    // that gave these results.
    st["S_暴雨公式"] = preset ? cellText((*preset)[kCity]) : "自定义";
    st["S_公式来源"] = preset ? cellText((*preset)[kSource]) : "用户输入";

    const std::string param = text(st, "S_雨力参数");
    // Form 1 holds A1 and needs the factor: 11.98 becomes 2000.66. The product goes to its own
    // key, so the typed value stays as it was and a second calculation does not multiply it again.
    st["S_雨力参数A"] = intOf(st["I_雨力参数形式"], 2) == 1 ? evaluateFormula("167*" + param) : param;

    const std::string a = text(st, "S_雨力参数A"), c = text(st, "S_暴雨参数C"), b = text(st, "S_暴雨参数b"),
                      n = text(st, "S_暴雨参数n"), t = text(st, "S_降雨历时_min");
    const std::string q = intensity(a, c, text(st, "S_设计重现期_a"), t, b, n);
    // A short return period can turn the bracket negative: with C = 0.811 and P = 0.01, 1 + C·lgP
    // is -0.622. Such an intensity is refused before it reaches the flow lines.
    if (!(Decimal(q) > Decimal())) {
        s.toast({"暴雨强度计算结果不大于0，请检查暴雨强度公式参数"});
        return false;
    }
    st["S_设计暴雨强度_lshm2"] = q;

    // Half of the side wall area is added to the roof: 1000 m2 of roof with 200 m2 of wall gives
    // 1100 m2.
    const std::string fw = evaluateFormula(text(st, "S_屋面面积_m2") + "+" + text(st, "S_侧墙面积_m2") + "/2");
    st["S_汇水面积_m2"] = fw;
    // The type is tested before the value is read, so a flag that is not a boolean counts as unset
    // and gives a factor of 1.
    const std::string k = st["B_斜屋面系数"].is_boolean() && st["B_斜屋面系数"].get<bool>() ? "1.5" : "1";
    st["S_流量系数k"] = k;

    // The intensity is per hectare and the area in m2, hence the division by 10000. The default
    // 506 L/(s·hm2) over 1000 m2 gives about 50.6 L/s.
    const std::string qy = evaluateFormula(q + "*" + psi + "*" + fw + "*" + k + "/10000");
    st["S_设计雨水流量_ls"] = qy;
    const FlowRecord flow = convertFlow("L/s", qy);
    storeFlow(st, "S_设计雨水流量", flow, kConvertedUnits);

    // Kept as text because it goes both into the formula and into the note for the user.
    const std::string pc = std::to_string(intOf(st["I_校核重现期_a"], 10));
    // Only the return period differs from the design case, so the gap between the two flows comes
    // from it alone.
    const std::string qc = intensity(a, c, pc, t, b, n);
    st["S_校核暴雨强度_lshm2"] = qc;
    const std::string bigQc = evaluateFormula(qc + "*" + psi + "*" + fw + "*" + k + "/10000");
    st["S_校核雨水流量_ls"] = bigQc;
    // A design return period above the check one leaves nothing to the overflows.
    const std::string d = evaluateFormula(bigQc + "-" + qy);
    // The defaults give about 58.5 - 50.6 = 7.9 L/s. A design period of 20 years against a check
    // period of 10 gives a negative difference, which is stored as 0.
    st["S_溢流设施排水量_ls"] = Decimal(d) < Decimal() ? std::string("0") : d;
    st["S_校核说明"] = "雨水排水系统与溢流设施的总排水能力不应小于" + pc + "年重现期的雨水量";

    // Comes after the last write to the state, since the results are formatted from it.
    formatResults(st, s.result);
    return true;
}

// The first entry is id 0, the value findPreset treats as no preset, so typed parameters can be
// chosen even when no table was loaded.
J presetOptions(const ToolSession& s) {
    J out = J::array({J::array({0, "自定义"})});
    if (s.local.contains("presets"))
        for (const auto& r : s.local["presets"]) out.push_back({r[0], cellText(r[kCity])});
    return out;
}

J viewOf(const ToolSession& s) {
    using namespace view;
    const J& st = s.state;
    // With a preset chosen, its parameters and their form are locked, so they stay those of the
    // named formula. Choosing id 0 unlocks them with their values unchanged.
    const bool preset = intOf(st["I_暴雨公式id"], 0) != 0;
    J params = J::array();
    params.push_back(row({label("暴雨公式：", 0), select(s, "I_暴雨公式id", presetOptions(s))}));
    J form = select(s, "I_雨力参数形式", J::array({J::array({1, "A1"}), J::array({2, "167A1"})}), false, 2, 66);
    form["disabled"] = preset;
    params.push_back(row({label("雨力参数：", 0), input(s, "S_雨力参数", "A1或167A1", preset), form}));
    params.push_back(row({label("参数C：", 0), input(s, "S_暴雨参数C", "", preset)}));
    params.push_back(row({label("参数b：", 0), input(s, "S_暴雨参数b", "", preset), unit("min", 2)}));
    params.push_back(row({label("参数n：", 0), input(s, "S_暴雨参数n", "", preset)}));
    params.push_back(
        row({label("设计重现期：", 0), input(s, "S_设计重现期_a", "一般屋面5，重要公共建筑屋面≥10"), unit("年", 2)}));
    params.push_back(row({label("降雨历时：", 0), input(s, "S_降雨历时_min", "屋面取5"), unit("min", 2)}));
    params.push_back(row({label("径流系数：", 0), input(s, "S_径流系数", "屋面取1.0")}));
    params.push_back(row({label("屋面面积：", 0), input(s, "S_屋面面积_m2", "屋面水平投影面积"), unit("m2", 2)}));
    params.push_back(row(
        {label("侧墙面积：", 0), input(s, "S_侧墙面积_m2", "高出屋面的侧墙最大受雨面正投影，无则填0"), unit("m2", 2)}));
    params.push_back(row({check(s, "B_斜屋面系数", "斜屋面(坡度>2.5%)或内檐沟集水，流量乘以1.5")}));
    params.push_back(row(
        {label("溢流校核：", 0),
         select(s, "I_校核重现期_a",
                J::array({J::array({10, "一般建筑（10年）"}), J::array({50, "重要公共建筑、高层建筑（50年）"})}))}));

    const J results = resultRows(s, {{"设计暴雨强度：", "S_设计暴雨强度_lshm2", "L/(s·hm2)"},
                                     {"汇水面积：", "S_汇水面积_m2", "m2"},
                                     {"设计雨水流量：", "S_设计雨水流量_ls", "L/s"},
                                     {"设计雨水流量：", "S_设计雨水流量_m3h", "m3/h"},
                                     {"校核暴雨强度：", "S_校核暴雨强度_lshm2", "L/(s·hm2)"},
                                     {"校核雨水流量：", "S_校核雨水流量_ls", "L/s"},
                                     {"溢流设施排水量：", "S_溢流设施排水量_ls", "L/s"}});
    // clearRecord empties the results but not the state, so an earlier note may still be there. It
    // is shown only when s.computed is set.
    return J{{"params", params},
             {"results", results},
             {"description", {{"key", "S_校核说明"}, {"text", s.computed ? text(st, "S_校核说明") : ""}}}};
}

// Decimal places that show a typed value whole, and at least `wanted`.
int placesFor(const J& state, const char* key, int wanted) {
    const auto d = Decimal::parse(text(state, key));
    // Text that does not parse, a value that is not finite and a number without decimal places all
    // keep the wanted count.
    if (!d || !d->isFinite() || d->exponent() >= 0) return wanted;
    // The negated exponent is the number of decimals typed. With 4 wanted, 0.811 has exponent -3
    // and keeps 4 places, while 0.81155 has -5 and gets 5.
    return std::max<int>(wanted, static_cast<int>(-d->exponent()));
}

BookOptions bookOptions(const ToolSession& s) {
    const J& st = s.state;
    BookOptions o;
    // C and n with four places (0.811 is not 0.81), return periods whole; a
    // typed value with more places keeps them, so the lines redo exactly.
    o.special = {{"暴雨参数C", placesFor(st, "S_暴雨参数C", 4)},
                 {"暴雨参数n", placesFor(st, "S_暴雨参数n", 4)},
                 {"设计重现期", placesFor(st, "S_设计重现期_a", 0)},
                 {"校核重现期", 0}};
    o.asStored = {"雨力参数", "暴雨参数b", "降雨历时", "径流系数", "面积_m2", "流量系数k"};
    // q feeds the flow lines after it.
    o.digits = {{"暴雨强度", 8}};
    // The conversion line stays only for form 1, where calculate did multiply by 167, and the
    // sloped roof line only when its flag is true, so the book shows the steps that were taken.
    o.remove = {{"A1换算", intOf(st["I_雨力参数形式"], 2) == 1 ? "DeleteSignOnly" : "DeleteAll"},
                {"斜屋面系数", st["B_斜屋面系数"] == true ? "DeleteSignOnly" : "DeleteAll"}};
    return o;
}

}  // namespace

// One shared definition, built on the first call. textFields lists the same nine keys that
// calculate validates.
const ToolDef& tool4001() {
    static const ToolDef def{
        .id = 4001,
        .title = "屋面雨水设计流量",
        .category = 4,
        .hint = "按暴雨强度公式计算屋面设计雨水流量及溢流校核流量",
        .initials = "wmyssjll",
        .items = {{"datebase", "StormIntensity"}},
        .initialState = initialState,
        .initialResult = initialResult,
        .onData = onData,
        .setDefaults = setDefaults,
        .calculate = calculate,
        .react = react,
        .bookOptions = bookOptions,
        .view = viewOf,
        .textFields = {"S_雨力参数", "S_暴雨参数C", "S_暴雨参数b", "S_暴雨参数n", "S_设计重现期_a", "S_降雨历时_min",
                       "S_径流系数", "S_屋面面积_m2", "S_侧墙面积_m2"},
    };
    return def;
}

}  // namespace aq
