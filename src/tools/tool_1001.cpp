// Supply pipe hydraulics: velocity and Hazen-Williams losses of one pipe.
#include <algorithm>

#include "calc/format.h"
#include "calc/pipes.h"
#include "calc/units.h"
#include "tools/pipe_form.h"
#include "tools/registry.h"
#include "tools/result_rows.h"
#include "tools/stored_flow.h"
#include "tools/view.h"

namespace aq {
namespace {

using J = nlohmann::ordered_json;

// The id fields start at -1, and setDefaults or restore puts real ids in their place. viewOf reads
// B_按内径计算 and B_符合经济流速 through a const reference, where operator[] of nlohmann::json requires the
// key to exist, so both must stay in this record.
J initialState() {
    return J{{"S_压力主单位", ""},
             {"I_系统类型id", -1},
             {"I_管材id", -1},
             {"I_管径id", -1},
             {"S_流量单位id", ""},
             {"B_按内径计算", true},
             {"S_海澄威廉系数", ""},
             {"S_管道计算内径_mm", ""},
             {"S_管长_m", ""},
             {"S_局部水损_百分之", ""},
             {"S_流量_tmp", ""},
             {"S_管径符号", ""},
             {"S_管径_mm", ""},
             {"S_系统类型", ""},
             {"S_管材", ""},
             {"S_实际计算管径_mm", ""},
             {"S_流量_ls", ""},
             {"S_流量_lm", ""},
             {"S_流量_m3h", ""},
             {"S_流量_m3s", ""},
             {"S_平均流速_ms", ""},
             {"S_单位长度水头损失_mh2om", ""},
             {"S_单位长度水头损失_kpam", ""},
             {"S_单位长度水头损失_mpam", ""},
             {"S_沿程水头损失_mh2o", ""},
             {"S_沿程水头损失_kpa", ""},
             {"S_沿程水头损失_mpa", ""},
             {"S_局部水头损失_mh2o", ""},
             {"S_局部水头损失_kpa", ""},
             {"S_局部水头损失_mpa", ""},
             {"S_全部水头损失_mh2o", ""},
             {"S_全部水头损失_kpa", ""},
             {"S_全部水头损失_mpa", ""},
             {"S_速度规则", ""},
             {"B_符合经济流速", true}};
}

// The four loss keys carry no unit suffix, unlike their state counterparts: the state keeps each
// loss in three units, while the result holds one displayed figure.
J initialResult() {
    J r = J::object();
    for (const char* k : {"S_流量_ls", "S_流量_lm", "S_流量_m3h", "S_流量_m3s", "S_平均流速_ms", "S_单位长度水头损失",
                          "S_沿程水头损失", "S_局部水头损失", "S_全部水头损失"})
        r[k] = "";
    return r;
}

// restore reads these same ten keys with at(), which throws if one is absent, so the two places
// must change together. Derived values such as S_管径_mm are left out because restore looks them up
// again.
const std::vector<std::string>& savedKeys() {
    static const std::vector<std::string> keys{
        "I_系统类型id", "I_管材id",          "I_管径id", "S_海澄威廉系数",    "S_流量单位id",
        "B_按内径计算", "S_管道计算内径_mm", "S_管长_m", "S_局部水损_百分之", "S_流量_tmp"};
    return keys;
}

void onData(ToolSession& s, const nlohmann::json& data) { loadPipeRows(s, data, "pipe-supply"); }

// The material is applied first and the typed values are copied over it afterwards. In the
// opposite order, whatever the material brings in could replace a coefficient or inner diameter
// that was edited by hand.
void restore(ToolSession& s, const J& saved) {
    s.state["I_管材id"] = saved.at("I_管材id");
    s.state["I_系统类型id"] = saved.at("I_系统类型id");
    const nlohmann::json* row = findPipeRow(s, s.state["I_管材id"].get<long long>());
    if (!row) throw std::runtime_error("saved material left the table");
    // The row is copied because usePipeRow replaces the list that the pointer leads into.
    nlohmann::json copy = *row;
    usePipeRow(s, copy);
    s.state["S_海澄威廉系数"] = saved.at("S_海澄威廉系数");
    s.state["I_管径id"] = saved.at("I_管径id");
    // The saved diameter is a position in the material's own size list, so it can be turned into
    // text only after usePipeRow has run for that material.
    s.state["S_管径_mm"] = listedDiameter(s, s.state["I_管径id"].get<long long>());
    for (const char* k :
         {"S_流量单位id", "B_按内径计算", "S_管道计算内径_mm", "S_管长_m", "S_局部水损_百分之", "S_流量_tmp"})
        s.state[k] = saved.at(k);
}

// The first screen shows a pipe that suits the default flow (the smallest
// diameter meeting the velocity rule), not the first size at tens of m/s.
void fitDiameterToFlow(ToolSession& s) {
    const nlohmann::json* row = findPipeRow(s, s.state["I_管材id"].get<long long>());
    if (!row) return;
    const FlowRecord flow = convertFlow(text(s.state, "S_流量单位id"), text(s.state, "S_流量_tmp"));
    const Outcome<OptimalDiameter> pick =
        pickOptimalDiameter(*row, static_cast<int>(s.state["I_系统类型id"].get<long long>()), flow.S_m3s, true);
    // With no suitable size, the diameter that setDefaults selected beforehand stays in place.
    if (!pick) return;
    const nlohmann::json& diameters = s.local["diameters"];
    // The pick comes back as a diameter value, but the form stores a position, so the list is
    // searched for the equal entry. If none is equal, the selection is left as it was.
    for (size_t i = 0; i < diameters.size(); ++i)
        if (diameters[i] == pick->diameter) {
            s.state["I_管径id"] = static_cast<long long>(i);
            applyDiameter(s, static_cast<long long>(i));
            return;
        }
}

// The order matters: the material id must be set before materialReaction, and fitDiameterToFlow
// comes last because it reads the system type, flow, flow unit and the material's diameter list.
void setDefaults(ToolSession& s) {
    s.state["I_系统类型id"] = 101;
    s.state["I_管材id"] = firstPipeId(s);
    s.state["I_管径id"] = 0;
    s.state["S_流量单位id"] = "L/s";
    s.state["B_按内径计算"] = true;
    s.state["S_管长_m"] = "100";
    s.state["S_局部水损_百分之"] = "30";
    s.state["S_流量_tmp"] = "10";
    materialReaction(s, 9, "S_海澄威廉系数");
    fitDiameterToFlow(s);
}

// Just these two choices change other fields. The remaining inputs are read when calculate runs
// and need no reaction here.
void react(ToolSession& s, const std::string& key) {
    if (key == "I_管材id") materialReaction(s, 9, "S_海澄威廉系数");
    else if (key == "I_管径id") applyDiameter(s, s.state["I_管径id"].get<long long>());
}

// Turns the main pressure unit into the spelling used in state keys, so "MPa" becomes "mpa". The
// lambda takes unsigned char because std::tolower is undefined for negative values other than EOF.
std::string lowerUnit(const std::string& unit) {
    std::string u = unit;
    std::transform(u.begin(), u.end(), u.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return u;
}

// The typed texts are validated, the flow is brought to m3/s, the losses are worked out in MPa and
// then spread over three units, and the velocity is judged before anything is formatted. A false
// return comes before formatResults, so no new figures reach s.result.
bool calculate(ToolSession& s) {
    J& st = s.state;
    clearRecord(s.result);
    std::vector<Field> fields{{"海威系数", st["S_海澄威廉系数"]}, {"流量", st["S_流量_tmp"]}, {"管长", st["S_管长_m"]}};
    const bool byInner = st["B_按内径计算"].get<bool>();
    // The inner diameter is checked only when it is used; in the other mode it may be blank
    // without blocking the calculation.
    if (byInner) fields.push_back({"计算内径", st["S_管道计算内径_mm"]});
    if (!validateInputs(s.toaster(), fields)) return false;

    st["S_系统类型"] = textOf(supplySystemTypes(), st["I_系统类型id"].get<long long>());
    st["S_管材"] = materialName(s, st["I_管材id"].get<long long>());

    FlowRecord flow = convertFlow(text(st, "S_流量单位id"), text(st, "S_流量_tmp"));
    storeFlow(st, "S_流量", flow);

    // Both diameters are passed and byInner decides between them. The flow goes in as m3/s
    // whatever unit was typed.
    auto loss =
        supplyPipeHeadLoss(text(st, "S_海澄威廉系数"), flow.S_m3s, text(st, "S_管径_mm"), text(st, "S_管道计算内径_mm"),
                           text(st, "S_管长_m"), text(st, "S_局部水损_百分之"), byInner);
    if (!loss) return false;
    st["S_实际计算管径_mm"] = loss->diameter;
    st["S_平均流速_ms"] = loss->velocity;
    const J mpaValues = toRecord(*loss);

    // The suffix perMetre follows the unit in the key: the loss per metre is stored under names
    // such as S_单位长度水头损失_mpam, while the other three end at the unit, as in S_沿程水头损失_mpa.
    struct Variant {
        const char* base;
        const char* perMetre;
    };
    for (Variant v : {Variant{"S_单位长度水头损失", "m"}, Variant{"S_沿程水头损失", ""}, Variant{"S_局部水头损失", ""},
                      Variant{"S_全部水头损失", ""}}) {
        std::string mpa = mpaValues.at(std::string(v.base) + "_mpa" + v.perMetre).get<std::string>();
        auto p = convertPressure("MPa", mpa);
        if (!p) return false;
        st[std::string(v.base) + "_mh2o" + v.perMetre] = p->S_mh2o;
        st[std::string(v.base) + "_kpa" + v.perMetre] = p->S_kpa;
        // The MPa text is stored as calculated, not taken back from the conversion.
        st[std::string(v.base) + "_mpa" + v.perMetre] = mpa;
    }

    // The rule is looked up by the listed diameter S_管径_mm, even when the velocity was calculated
    // from the inner diameter.
    auto rule = checkVelocityRule(text(st, "S_管径符号"), text(st, "S_管径_mm"),
                                  static_cast<int>(st["I_系统类型id"].get<long long>()), text(st, "S_平均流速_ms"));
    st["S_速度规则"] = rule.rule;
    st["B_符合经济流速"] = rule.good;

    formatResults(st, s.result);
    FormatOverrides six;
    six.decimalPlaces = 6;
    // This must follow formatResults so that the six-place figure is the one that remains. A loss
    // per metre can be very small: 0.000412 would show as 0.000 with three places. The key is
    // composed from the main unit, so "MPa" reads S_单位长度水头损失_mpam.
    s.result["S_单位长度水头损失"] =
        formatNumber(text(st, "S_单位长度水头损失_" + lowerUnit(text(st, "S_压力主单位")) + "m"), six);
    return true;
}

J localLossOptions() {
    // The option value is the bare number and the text adds the sign, so 30 is stored as "30" and
    // shown as "30%". That is the form setDefaults writes and calculate passes on.
    J out = J::array();
    for (int i = 1; i <= 100; ++i) out.push_back({std::to_string(i), std::to_string(i) + "%"});
    return out;
}

J flowUnitOptions() {
    J out = J::array();
    for (const char* u : {"L/s", "m3/h", "m3/s", "L/min"}) out.push_back({u, u});
    return out;
}

J viewOf(const ToolSession& s) {
    using namespace view;
    const J& st = s.state;
    // get<bool>() throws on a value that is not a boolean, hence the type test. Here such a value
    // counts as false, whereas for B_符合经济流速 further down it counts as good, so the velocity is not
    // flagged without a verdict.
    const bool byInner = st["B_按内径计算"].is_boolean() && st["B_按内径计算"].get<bool>();
    J params = J::array();
    params.push_back(row({label("系统类型：", 0), select(s, "I_系统类型id", optionsOf(supplySystemTypes()))}));
    params.push_back(row({label("管材：", 0), select(s, "I_管材id", materialOptions(s))}));
    params.push_back(row({label("海威系数：", 0), input(s, "S_海澄威廉系数", "请输入海澄-威廉系数")}));
    params.push_back(row({label("流量：", 0), input(s, "S_流量_tmp", "请输入流量"),
                          select(s, "S_流量单位id", flowUnitOptions(), false, 2, 66)}));
    // The inner diameter field receives !byInner and calculate validates it only when byInner is
    // true, so the form and the check follow the same switch.
    params.push_back(
        row({label("管径：", 0), select(s, "I_管径id", diameterOptions(s)), check(s, "B_按内径计算", "计算内径：", 1),
             input(s, "S_管道计算内径_mm", "", !byInner, 2, 66)}));
    params.push_back(row({label("管长m：", 0), input(s, "S_管长_m", "请输入管长(m)"), label("局部水损：", 1),
                          select(s, "S_局部水损_百分之", localLossOptions(), false, 2, 66)}));

    const std::string flowUnit = text(st, "S_流量单位id");
    const std::string unitName = pressureUnitLabel(text(st, "S_压力主单位"));
    const bool good = !st["B_符合经济流速"].is_boolean() || st["B_符合经济流速"].get<bool>();
    // The flow as typed is not repeated among the results.
    std::vector<ResultRow> rows;
    // With L/s typed, the rows for m3/h and m3/s are added. With L/min typed, all three appear,
    // since that unit has no row of its own.
    for (auto [key, u] :
         {std::pair{"S_流量_ls", "L/s"}, std::pair{"S_流量_m3h", "m3/h"}, std::pair{"S_流量_m3s", "m3/s"}})
        if (flowUnit != u) rows.push_back({"流量：", key, u});
    rows.insert(rows.end(), {{"平均流速：", "S_平均流速_ms", "m/s", !good},
                             {"沿程单位水损：", "S_单位长度水头损失", unitName + "/m"},
                             {"沿程水头损失：", "S_沿程水头损失", unitName},
                             {"局部水头损失：", "S_局部水头损失", unitName},
                             {"全部水头损失：", "S_全部水头损失", unitName}});
    return J{{"params", params},
             {"results", resultRows(s, rows)},
             {"description", {{"key", "S_速度规则"}, {"text", text(st, "S_速度规则")}}}};
}

}  // namespace

// The definition is built once, on the first call, and the returned reference stays valid for the
// rest of the program. Designated initialisers must keep the order in which ToolDef declares its
// members.
const ToolDef& tool1001() {
    static const ToolDef def{
        .id = 1001,
        .title = "生活给水管水力详算",
        .category = 1,
        .hint = "生活给水管水力详细计算",
        .initials = "shgsgslxs",
        .items = {{"datebase", "pipe"}},
        .savedKeys = savedKeys(),
        .initialState = initialState,
        .initialResult = initialResult,
        .onData = onData,
        .restore = restore,
        .setDefaults = setDefaults,
        .calculate = calculate,
        .react = react,
        .bookOptions =
            [](const ToolSession&) {
                BookOptions o;
                // Six places here match the precision that calculate gives the same quantity on
                // screen.
                o.special = {{"单位长度水头损失", 6}};
                // Sizes, percentages and what was typed print as they are; the flow in
                // m³/s feeds the velocity line, so it keeps its digits.
                o.asStored = {"S_管径_mm", "局部水损_百分之", "海澄威廉系数", "流量_tmp", "管长_m"};
                o.digits = {{"流量_m3s", 6}};
                return o;
            },
        .view = viewOf,
        .numericFields = {"S_海澄威廉系数", "S_流量_tmp", "S_管道计算内径_mm", "S_管长_m"},
    };
    return def;
}

}  // namespace aq
