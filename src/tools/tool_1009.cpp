// Pneumatic (pressure-tank) supply equipment: supply flow, the tank's working
// pressures and its regulating and total volumes.
#include "calc/decimal.h"
#include "calc/errors.h"
#include "calc/evaluator.h"
#include "calc/format.h"
#include "calc/units.h"
#include "tools/registry.h"
#include "tools/result_rows.h"
#include "tools/stored_flow.h"
#include "tools/view.h"

namespace aq {
namespace {

using J = nlohmann::ordered_json;

// No per-minute form: neither the view nor the book shows one.
constexpr FlowUnit kFlowUnits[] = {FlowUnit::ls, FlowUnit::m3s, FlowUnit::m3h};

// The select writes value into I_气压罐id and saved records carry it, so renumbering an entry would
// turn an old record's tank into another one. text is both the list label and what calculate
// stores as S_气压罐.
struct TankType {
    long long value;
    const char* text;
    const char* beta;  // nullptr: the user types β
};
// viewOf lists the tanks in this order. Id 1 is the entry without a β, and viewOf tests for that
// id by number, so the two must change together.
const TankType kTankTypes[] = {{1, "自定义", nullptr},
                               {2, "隔膜式气罐(立式)", "1.05"},
                               {3, "隔膜式气罐(卧式)", "1.10"},
                               {4, "补气式气罐(立式)", "1.10"},
                               {5, "补气式气罐(卧式)", "1.25"}};

// The pointer leads into the constant table and stays valid. An id that is not in the table gives
// nullptr, which both callers test for.
const TankType* findTank(long long value) {
    for (const auto& t : kTankTypes)
        if (t.value == value) return &t;
    return nullptr;
}

// tankReaction does not run on these values, so β 1.05 has to agree by hand with the table entry
// of tank 2.
J initialState() {
    return J{{"I_气压罐id", 2},
             {"S_气压罐", ""},
             {"S_气压水罐容积系数", "1.05"},
             {"S_最大时用水量", "28.52"},
             {"S_最大时用水量单位", "m3/h"},
             {"S_高差_m", "37.85"},
             {"S_总水头损失", "5"},
             {"S_总水头损失单位", "mH2O"},
             {"S_最不利点设计压力", "5"},
             {"S_最不利点设计压力单位", "mH2O"},
             {"S_水泵1h启动次数", "6"},
             {"S_气压水罐工作压力比", "0.85"},
             {"S_安全系数", "1.20"},
             {"S_压力主单位", ""}};
}

// Flow and volumes have their unit in the key. The pressures have none, because viewOf labels them
// with the main pressure unit.
J initialResult() {
    return J{{"S_气压设备最大时供水量_m3h", ""}, {"S_气压水罐最低工作压力P1", ""}, {"S_气压水罐最高工作压力P2", ""},
             {"S_气压水罐起始压力P0", ""},       {"S_气压水罐平均工作压力", ""},   {"S_气压水罐调节容积_m3", ""},
             {"S_气压水罐总容积_m3", ""}};
}

// What the user chose or typed; the rest of the record is computed.
const std::vector<std::string>& inputKeys() {
    // S_压力主单位 is not listed, so restore does not take it back from a record.
    static const std::vector<std::string> keys{"I_气压罐id",
                                               "S_气压水罐容积系数",
                                               "S_最大时用水量",
                                               "S_最大时用水量单位",
                                               "S_高差_m",
                                               "S_总水头损失",
                                               "S_总水头损失单位",
                                               "S_最不利点设计压力",
                                               "S_最不利点设计压力单位",
                                               "S_水泵1h启动次数",
                                               "S_气压水罐工作压力比",
                                               "S_安全系数"};
    return keys;
}

// Keys absent from the record keep their present state, and computed values in it are ignored.
// tankReaction is not run, so β comes back as it was saved, not as the table has it.
void restore(ToolSession& s, const J& saved) {
    for (const auto& k : inputKeys())
        if (saved.contains(k)) s.state[k] = saved[k];
}

// For a tank with a β of its own the table value overwrites the field. The custom type and an
// unknown id leave it alone: going from tank 5 to type 1 keeps 1.25 as the starting point for
// typing.
void tankReaction(ToolSession& s) {
    const J& id = s.state["I_气压罐id"];
    if (!id.is_number_integer()) return;
    if (const TankType* t = findTank(id.get<long long>()); t && t->beta) s.state["S_气压水罐容积系数"] = t->beta;
}

void react(ToolSession& s, const std::string& key) {
    if (key == "I_气压罐id") tankReaction(s);
}

// Stores the mH2O, MPa and kPa forms of a pressure under base + suffix.
void storePressure(J& st, const std::string& base, const std::string& unit, const std::string& value) {
    // Nothing is written unless the conversion succeeds, so the three forms always belong to the
    // same value.
    auto p = convertPressure(unit, value);
    if (!p) throw CalcError("压力换算失败：" + value + " " + unit);
    st[base + "_mh2o"] = p->S_mh2o;
    st[base + "_mpa"] = p->S_mpa;
    st[base + "_kpa"] = p->S_kpa;
}

// Numbers stay decimal strings: typed texts are pasted into formulas and later formulas take in
// earlier results. Refused input returns false, while a pressure that cannot be converted throws
// CalcError.
bool calculate(ToolSession& s) {
    J& st = s.state;
    clearRecord(s.result);
    if (!validateInputs(s.toaster(), {{"容积系数β", st["S_气压水罐容积系数"]},
                                      {"系统最大时用水量", st["S_最大时用水量"]},
                                      {"几何高差", st["S_高差_m"]},
                                      {"总水头损失", st["S_总水头损失"]},
                                      {"最不利点设计压力", st["S_最不利点设计压力"]},
                                      {"工作压力比αb", st["S_气压水罐工作压力比"]},
                                      {"容积安全系数", st["S_安全系数"]}}))
        return false;
    // αb = P1/P2 in absolute pressures: at 1 or above the pump would stop at or
    // below its start pressure and the tank volume would be infinite or negative.
    if (Decimal(trim(text(st, "S_气压水罐工作压力比"))) >= Decimal("1")) {
        s.toast({"工作压力比αb必须小于1"});
        return false;
    }

    // The tank supplies no more than a name here; β is read from its own field below. An unknown
    // id gives an empty name and does not stop the calculation.
    const TankType* tank = st["I_气压罐id"].is_number_integer() ? findTank(st["I_气压罐id"].get<long long>()) : nullptr;
    st["S_气压罐"] = tank ? tank->text : "";

    const FlowRecord demand = convertFlow(text(st, "S_最大时用水量单位"), text(st, "S_最大时用水量"));
    storeFlow(st, "S_最大时用水量", demand, kFlowUnits);
    storePressure(st, "S_总水头损失", text(st, "S_总水头损失单位"), text(st, "S_总水头损失"));
    storePressure(st, "S_最不利点设计压力", text(st, "S_最不利点设计压力单位"), text(st, "S_最不利点设计压力"));

    // Works on the m3/h form, whatever unit was typed: 28.52 m3/h gives 34.224.
    const std::string qb = evaluateFormula("1.2*" + demand.S_m3h);
    storeFlow(st, "S_气压设备最大时供水量", convertFlow("m3/h", qb), kFlowUnits);

    const std::string beta = text(st, "S_气压水罐容积系数"), ab = text(st, "S_气压水罐工作压力比");
    // The three terms are added in metres of water and 0.0098 turns the sum into MPa:
    // 0.0098*(37.85+5+5) = 0.46893. The _mh2o keys exist because storePressure ran above.
    const std::string p1 = evaluateFormula("0.0098*(" + text(st, "S_高差_m") + "+" + text(st, "S_总水头损失_mh2o") +
                                           "+" + text(st, "S_最不利点设计压力_mh2o") + ")");
    // αb relates absolute pressures, so 0.098 MPa of atmosphere is added before the division and
    // taken off after it: 0.56693/0.85-0.098 is about 0.569.
    const std::string p2 = evaluateFormula("(" + p1 + "+0.098)/" + ab + "-0.098");
    const std::string mean = evaluateFormula("(" + p1 + "+" + p2 + ")/2");
    // Volume in m3 from m3/h over starts per hour: 1.20*34.224/(4*6) = 1.7112. More starts per
    // hour allow a smaller tank.
    const std::string vq =
        evaluateFormula(text(st, "S_安全系数") + "*" + qb + "/(4*" + text(st, "S_水泵1h启动次数") + ")");
    // The check on αb above keeps the divisor positive. With β 1.05 and αb 0.85, 1.05*1.7112/0.15
    // = 11.9784 m3.
    const std::string v = evaluateFormula(beta + "*" + vq + "/(1-" + ab + ")");
    // Goes through absolute pressure as P2 does: 0.56693/1.05-0.098 is about 0.442 MPa. A β above
    // 1 puts P0 below P1.
    const std::string p0 = evaluateFormula("(" + p1 + "+0.098)/" + beta + "-0.098");

    // The formulas above yield MPa, so the unit is fixed here and does not follow the units chosen
    // for the inputs.
    storePressure(st, "S_气压水罐最低工作压力P1", "MPa", p1);
    storePressure(st, "S_气压水罐最高工作压力P2", "MPa", p2);
    storePressure(st, "S_气压水罐平均工作压力", "MPa", mean);
    storePressure(st, "S_气压水罐起始压力P0", "MPa", p0);
    st["S_气压水罐调节容积_m3"] = vq;
    st["S_气压水罐总容积_m3"] = v;

    // Comes last because it takes its values from the state filled above.
    formatResults(st, s.result);
    return true;
}

// Starting from J::array() keeps an empty list an array instead of null. The entries are [value,
// text] pairs.
J unitOptions(const std::vector<UnitOption>& units) {
    J out = J::array();
    for (const auto& u : units) out.push_back({u.value, u.text});
    return out;
}

J viewOf(const ToolSession& s) {
    using namespace view;
    const J& st = s.state;
    J tanks = J::array();
    for (const auto& t : kTankTypes) tanks.push_back({t.value, t.text});
    // Drives the flag of the β input: false for the custom type, true for the tanks whose β comes
    // from the table.
    const bool custom = st["I_气压罐id"] == 1;
    const J pressures = unitOptions(pressureMainUnits());

    J params = J::array();
    params.push_back(row(
        {label("容积系数β：", 0), select(s, "I_气压罐id", tanks), input(s, "S_气压水罐容积系数", "", !custom, 2, 66)}));
    params.push_back(row({label("系统最大时用水量：", 0), input(s, "S_最大时用水量", "请输入用水量"),
                          select(s, "S_最大时用水量单位", unitOptions(flowUnits()), false, 2, 66)}));
    params.push_back(row({label("几何高差：", 0), input(s, "S_高差_m", ""), unit("m", 2, 66)}));
    params.push_back(row({label("总水头损失：", 0), input(s, "S_总水头损失", ""),
                          select(s, "S_总水头损失单位", pressures, false, 2, 66)}));
    params.push_back(row({label("最不利点设计压力：", 0), input(s, "S_最不利点设计压力", ""),
                          select(s, "S_最不利点设计压力单位", pressures, false, 2, 66)}));
    // J::array is needed: nlohmann reads a bare braced list of pairs that begin with strings as an
    // object. The values are strings, like the "6" in initialState.
    params.push_back(
        row({label("水泵启动次数：", 0), select(s, "S_水泵1h启动次数", J::array({{"6", "6"}, {"7", "7"}, {"8", "8"}})),
             unit("次/时", 2, 66)}));
    params.push_back(row({label("工作压力比αb：", 0), input(s, "S_气压水罐工作压力比", "0.45~0.85")}));
    params.push_back(row({label("容积安全系数：", 0), input(s, "S_安全系数", "1.00~1.30")}));

    const std::string mainUnit = pressureUnitLabel(text(st, "S_压力主单位"));
    // The pump head row shows the mean of P1 and P2; no separate head is calculated.
    const J results = resultRows(s,
                                 {{"给水设备供水量：", "S_气压设备最大时供水量_m3h", "m3/h"},
                                  {"气压罐启泵压力P1：", "S_气压水罐最低工作压力P1", mainUnit},
                                  {"气压罐停泵压力P2：", "S_气压水罐最高工作压力P2", mainUnit},
                                  {"气压罐充气压力P0：", "S_气压水罐起始压力P0", mainUnit},
                                  {"水泵设计扬程：", "S_气压水罐平均工作压力", mainUnit},
                                  {"气压罐调节容积：", "S_气压水罐调节容积_m3", "m3"},
                                  {"气压罐总容积：", "S_气压水罐总容积_m3", "m3"}},
                                 {.unitMinWidth = 66});
    return J{{"params", params}, {"results", results}};
}

}  // namespace

// The definition is built on the first call and lives until the program ends, so the returned
// reference can be kept.
const ToolDef& tool1009() {
    static const ToolDef def{
        .id = 1009,
        .title = "生活气压给水设备",
        .category = 1,
        .hint = "计算生活气压给水设备扬程、启停压力和气压罐容积等",
        .initials = "shqygssb",
        .savedKeys = inputKeys(),
        .initialState = initialState,
        .initialResult = initialResult,
        .restore = restore,
        .calculate = calculate,
        .react = react,
        .bookOptions =
            [](const ToolSession&) {
                BookOptions o;
                // Entries here and in digits are pieces of state keys without the S_ prefix, so
                // renaming a key means changing it here too.
                o.asStored = {"水泵1h启动次数", "气压水罐容积系数", "气压水罐工作压力比", "安全系数", "高差_m"};
                // P1 enters the lines of P2, Pm and P0; Vq the total volume.
                o.digits = {{"最低工作压力P1_mpa", 6}, {"调节容积_m3", 6}};
                return o;
            },
        .view = viewOf,
        .textFields = {"S_气压水罐容积系数", "S_最大时用水量", "S_高差_m", "S_总水头损失", "S_最不利点设计压力",
                       "S_气压水罐工作压力比", "S_安全系数"},
    };
    return def;
}

}  // namespace aq
