// Supply pipe batch calculation: the smallest diameter of a material whose
// velocity meets the rule, shown with its neighbours.
#include <algorithm>
#include <optional>

#include "calc/errors.h"
#include "calc/format.h"
#include "calc/pipes.h"
#include "calc/units.h"
#include "tools/pipe_form.h"
#include "tools/registry.h"
#include "tools/stored_flow.h"
#include "tools/view.h"

namespace aq {
namespace {

using J = nlohmann::ordered_json;

// Per-row members; every key that contains one of these is a table row.
const char* const kRowFragments[] = {"S_管径_mm",       "S_管道计算内径_mm",   "S_实际计算管径_mm",
                                     "S_平均流速_ms",   "S_单位长度水头损失_", "S_沿程水头损失_",
                                     "S_局部水头损失_", "S_全部水头损失_"};

// The per-row members appear here without a row number. The first calculate removes them through
// dropRows, and storeRow then writes numbered ones such as S_平均流速_ms1. S_海澄威廉系数 and S_流量单位id join
// the record through setDefaults or restore.
J initialState() {
    return J{{"S_压力主单位", ""},
             {"I_系统类型id", -1},
             {"I_管材id", -1},
             {"I_管径id", -1},
             {"B_按内径计算", true},
             {"S_管长_m", ""},
             {"S_局部水损_百分之", ""},
             {"S_流量_tmp", ""},
             {"S_管径符号", ""},
             {"S_系统类型", ""},
             {"S_管材", ""},
             {"S_流量_ls", ""},
             {"S_流量_lm", ""},
             {"S_流量_m3h", ""},
             {"S_流量_m3s", ""},
             {"S_速度规则", ""},
             {"S_管径_mm", ""},
             {"S_管道计算内径_mm", ""},
             {"S_实际计算管径_mm", ""},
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
             {"B_符合经济流速", true}};
}

// No diameter is saved, because calculate searches for it anew. restore reads all eight keys with
// at(), so a key dropped here would make it throw.
const std::vector<std::string>& savedKeys() {
    static const std::vector<std::string> keys{"I_系统类型id", "I_管材id", "S_海澄威廉系数",    "S_流量单位id",
                                               "B_按内径计算", "S_管长_m", "S_局部水损_百分之", "S_流量_tmp"};
    return keys;
}

void onData(ToolSession& s, const nlohmann::json& data) { loadPipeRows(s, data, "pipe-supply"); }

// Choosing a material overwrites the coefficient with the one from its row, including one typed by
// hand. An unknown id leaves both the coefficient and the current lists untouched.
void materialReaction(ToolSession& s) {
    const nlohmann::json* row = findPipeRow(s, s.state["I_管材id"].get<long long>());
    if (!row) return;
    nlohmann::json copy = *row;  // usePipeRow replaces the list the row lives in
    usePipeRow(s, copy);
    s.state["S_海澄威廉系数"] = pipeCellText(copy, pipecol::kHazenWilliams);
}

void restore(ToolSession& s, const J& saved) {
    s.state["I_管材id"] = saved.at("I_管材id");
    s.state["I_系统类型id"] = saved.at("I_系统类型id");
    const nlohmann::json* row = findPipeRow(s, s.state["I_管材id"].get<long long>());
    // Without the row there are no sizes to search, so restoring stops here instead of continuing
    // with the lists of another material.
    if (!row) throw std::runtime_error("saved material left the table");
    nlohmann::json copy = *row;
    usePipeRow(s, copy);
    // The coefficient is taken from the saved record and not from the material row as
    // materialReaction does, so a hand-edited value comes back.
    for (const char* k :
         {"S_海澄威廉系数", "S_流量单位id", "B_按内径计算", "S_管长_m", "S_局部水损_百分之", "S_流量_tmp"})
        s.state[k] = saved.at(k);
}

// materialReaction needs the material id, so it runs after that is set. No diameter is chosen
// here, unlike a form for one pipe, since the search belongs to calculate.
void setDefaults(ToolSession& s) {
    s.state["I_系统类型id"] = 101;
    s.state["I_管材id"] = firstPipeId(s);
    s.state["S_流量单位id"] = "L/s";
    s.state["B_按内径计算"] = true;
    s.state["S_管长_m"] = "100";
    s.state["S_局部水损_百分之"] = "30";
    s.state["S_流量_tmp"] = "10";
    materialReaction(s);
}

void react(ToolSession& s, const std::string& key) {
    if (key == "I_管材id") materialReaction(s);
}

// viewOf uses this to build the loss key, so the result must match the lower-case suffixes written
// by storeRow: "kPa" gives "kpa".
std::string lowerUnit(const std::string& unit) {
    std::string u = unit;
    std::transform(u.begin(), u.end(), u.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return u;
}

// The marks are tested apart from kRowFragments because that list also decides which values
// calculate formats as numbers, and the marks are booleans. The fragments may stand anywhere in
// the key, so both S_管径_mm and S_管径_mm12 match, but S_管径符号 does not.
bool isRowKey(const std::string& key) {
    if (key.rfind("B_符合经济流速", 0) == 0) return true;
    for (const char* f : kRowFragments)
        if (key.find(f) != std::string::npos) return true;
    return false;
}

// The previous table goes entirely, marks included, so that nothing of a
// longer earlier table lingers in the record.
void dropRows(J& st) {
    // Keys are collected first and erased afterwards, because ordered_json keeps its members in a
    // vector and erasing during the loop would invalidate the iterators.
    std::vector<std::string> doomed;
    for (const auto& [k, v] : st.items())
        if (isRowKey(k)) doomed.push_back(k);
    for (const auto& k : doomed) st.erase(k);
}

// The texts are gathered once, so the search and the table are calculated from identical input.
// The flow is in m3/s, already converted.
struct Inputs {
    std::string c, flow, length, local;
    bool byInner;
};

// The position counts from 0 and addresses the listed and inner diameters in parallel. Where the
// inner list is shorter, an empty text is passed. Both callers skip a size whose loss cannot be
// calculated.
Outcome<SupplyHeadLoss> lossAt(const ToolSession& s, const Inputs& in, size_t position) {
    const auto& d = s.local["diameters"];
    const auto& inner = s.local["inner"];
    const std::string listed = d[position].get<std::string>();
    const std::string innerD = position < inner.size() ? inner[position].get<std::string>() : std::string();
    return supplyPipeHeadLoss(in.c, in.flow, listed, innerD, in.length, in.local, in.byInner);
}

// Here k is the row number in the table, from 1, and position is the place in the material's size
// list, from 0. They are independent: row 1 may hold position 3.
void storeRow(ToolSession& s, long long k, size_t position, const SupplyHeadLoss& loss) {
    J& st = s.state;
    const std::string n = std::to_string(k);
    const auto& inner = s.local["inner"];
    const std::string listed = s.local["diameters"][position].get<std::string>();
    st["S_管径_mm" + n] = listed;
    st["S_管道计算内径_mm" + n] = position < inner.size() ? inner[position].get<std::string>() : std::string();
    st["S_实际计算管径_mm" + n] = loss.diameter;
    st["S_平均流速_ms" + n] = loss.velocity;

    // The reference member avoids copying the text and is valid because the loss outlives the
    // loop.
    struct Variant {
        const char* base;
        const char* perMetre;
        const std::string& mpa;
    };
    for (Variant v :
         {Variant{"S_单位长度水头损失", "m", loss.unitLossMpa}, Variant{"S_沿程水头损失", "", loss.alongLossMpa},
          Variant{"S_局部水头损失", "", loss.localLossMpa}, Variant{"S_全部水头损失", "", loss.totalLossMpa}}) {
        auto p = convertPressure("MPa", v.mpa);
        // The exception leaves calculate before I_总行数 receives its count, so it is still 0 and
        // viewOf draws no half-filled table.
        if (!p) throw CalcError("压力换算失败");
        const std::string base = v.base;
        // The row number comes after the unit and the per-metre letter, as in S_单位长度水头损失_mpam3.
        // viewOf builds its keys in the same order.
        st[base + "_mh2o" + v.perMetre + n] = p->S_mh2o;
        st[base + "_kpa" + v.perMetre + n] = p->S_kpa;
        st[base + "_mpa" + v.perMetre + n] = v.mpa;
    }

    auto rule = checkVelocityRule(st["S_管径符号"], listed, static_cast<int>(st["I_系统类型id"].get<long long>()),
                                  loss.velocity);
    // This key has no row number, so every row overwrites it and the text that remains belongs to
    // the last row stored.
    st["S_速度规则"] = rule.rule;
    st["B_符合经济流速" + n] = rule.good;
}

bool calculate(ToolSession& s) {
    J& st = s.state;
    // The count, the result and the old rows are cleared before validation, so a rejected input
    // shows an empty table and not the previous one.
    st["I_总行数"] = 0;
    s.result = J::object();
    dropRows(st);
    if (!validateInputs(s.toaster(), {{"流量", st["S_流量_tmp"]}, {"管长", st["S_管长_m"]}})) return false;

    const int systemType = static_cast<int>(st["I_系统类型id"].get<long long>());
    st["S_系统类型"] = textOf(supplySystemTypes(), systemType);
    // The diameters come from the material as it is now, never from an earlier one.
    const nlohmann::json* material =
        st["I_管材id"].is_number_integer() ? findPipeRow(s, st["I_管材id"].get<long long>()) : nullptr;
    if (!material) throw CalcError("所选管材已不在管道数据中");
    const nlohmann::json row = *material;  // usePipeRow replaces the list the row lives in
    usePipeRow(s, row);
    st["S_管材"] = pipeCellText(row, pipecol::kName);

    FlowRecord flow = convertFlow(text(st, "S_流量单位id"), text(st, "S_流量_tmp"));
    storeFlow(st, "S_流量", flow);

    // A switch that is not a boolean counts as calculating by the inner diameter.
    const Inputs in{text(st, "S_海澄威廉系数"), flow.S_m3s, text(st, "S_管长_m"), text(st, "S_局部水损_百分之"),
                    !st["B_按内径计算"].is_boolean() || st["B_按内径计算"].get<bool>()};
    const size_t count = s.local.contains("diameters") ? s.local["diameters"].size() : 0;
    std::optional<size_t> found;
    // The first size in list order that meets the rule wins, which is the smallest as long as the
    // list ascends. For 10 L/s, a bore of 80 mm gives about 1.99 m/s and 100 mm about 1.27 m/s, so
    // a rule that accepts only the second ends the search there.
    for (size_t t = 0; t < count && !found; ++t) {
        auto loss = lossAt(s, in, t);
        if (!loss) continue;
        const std::string listed = s.local["diameters"][t].get<std::string>();
        if (checkVelocityRule(st["S_管径符号"], listed, systemType, loss->velocity).good) found = t;
    }
    if (!found) {
        s.toast({"出错：没有找到合适的管径！"});
        return false;
    }

    long long k = 0;
    const long long t = static_cast<long long>(*found);
    // The window spans four sizes before the chosen one and three after it, at most eight rows.
    // With t = 2 and ten sizes, e runs from -2 to 5, the two negative positions are skipped and
    // the chosen size lands in row 3 if no loss fails. Signed numbers are needed because t - 4 may
    // be negative.
    for (long long e = t - 4; e <= t + 3; ++e) {
        if (e < 0 || e >= static_cast<long long>(count)) continue;
        auto loss = lossAt(s, in, static_cast<size_t>(e));
        if (!loss) continue;
        // k grows only when a row is really stored, so the numbers stay consecutive, as the loop
        // in viewOf requires.
        storeRow(s, ++k, static_cast<size_t>(e), *loss);
    }
    st["I_总行数"] = k;

    FormatOverrides plain;
    plain.keepTrailingZeros = false;
    for (const auto& [key, v] : st.items()) {
        if (key.rfind("B_", 0) == 0) continue;
        // Listed sizes are formatted without padding zeros. S_实际计算管径_mm does not contain this
        // fragment, since other characters follow its S_, and so it takes the default format
        // below.
        if (key.find("S_管径_mm") != std::string::npos) {
            s.result[key] = formatNumber(text(st, key), plain);
            continue;
        }
        for (const char* f : kRowFragments)
            if (key.find(f) != std::string::npos) {
                s.result[key] = formatNumber(text(st, key));
                break;
            }
    }
    return true;
}

J localLossOptions() {
    J out = J::array();
    for (int i = 1; i <= 100; ++i) out.push_back({std::to_string(i), std::to_string(i) + "%"});
    return out;
}

J flowUnitOptions() {
    J out = J::array();
    for (const auto& u : flowUnits()) out.push_back({u.value, u.text});
    return out;
}

// A missing or non-text entry gives an empty string, so the view can be drawn before a calculation
// has filled the result.
std::string resultText(const ToolSession& s, const std::string& key) {
    auto it = s.result.find(key);
    return it != s.result.end() && it->is_string() ? it->get<std::string>() : std::string();
}

J viewOf(const ToolSession& s) {
    using namespace view;
    const J& st = s.state;
    J params = J::array();
    params.push_back(row({label("系统类型：", 0), select(s, "I_系统类型id", optionsOf(supplySystemTypes()))}));
    params.push_back(row({label("管材：", 0), select(s, "I_管材id", materialOptions(s))}));
    J byInner = check(s, "B_按内径计算", "按内径计算", 2);
    byInner["minWidth"] = 100;
    params.push_back(row({label("海威系数：", 0), input(s, "S_海澄威廉系数", "请输入海澄-威廉系数"), byInner}));
    params.push_back(row({label("流量：", 0), input(s, "S_流量_tmp", "请输入流量"),
                          select(s, "S_流量单位id", flowUnitOptions(), false, 2, 66)}));
    params.push_back(row({label("管长m：", 0), input(s, "S_管长_m", "请输入管长(m)"), label("局部水损：", 1),
                          select(s, "S_局部水损_百分之", localLossOptions(), false, 2, 66)}));

    const std::string unitName = text(st, "S_压力主单位");
    const std::string symbol = text(st, "S_管径符号");
    // The count is not part of initialState and appears with the first calculate, so its presence
    // is tested before the const operator[] is used.
    const long long rows =
        st.contains("I_总行数") && st["I_总行数"].is_number_integer() ? st["I_总行数"].get<long long>() : 0;
    J table{{"kind", "table"},
            {"section", "results"},
            {"spacer", 8},
            {"height", 308},
            {"widths", {33, 33, 33}},
            {"columns", {"管径", "全部水损" + pressureUnitLabel(unitName), "流速m/s"}},
            {"rows", J::array()}};
    // storeRow keeps every loss in three units, and the main unit merely selects which to show:
    // "MPa" and row 2 give S_全部水头损失_mpa2.
    const std::string lossKey = "S_全部水头损失_" + lowerUnit(unitName);
    for (long long k = 1; k <= rows; ++k) {
        const std::string n = std::to_string(k);
        const std::string mark = "B_符合经济流速" + n;
        // A row without a valid mark is shown as failing the rule.
        const bool good = st.contains(mark) && st[mark].is_boolean() && st[mark].get<bool>();
        J diameter = view::text("S_管径_mm" + n, symbol + resultText(s, "S_管径_mm" + n));
        diameter["mark"] = good ? "√" : "×";
        diameter["good"] = good;
        table["rows"].push_back(row({diameter, view::text(lossKey + n, resultText(s, lossKey + n)),
                                     view::text("S_平均流速_ms" + n, resultText(s, "S_平均流速_ms" + n))}));
    }
    return J{{"params", params},
             {"tables", J::array({table})},
             {"results", J::array()},
             {"description", {{"key", "S_速度规则"}, {"text", text(st, "S_速度规则")}}}};
}

}  // namespace

const ToolDef& tool1002() {
    static const ToolDef def{
        .id = 1002,
        .title = "生活给水管批量速算",
        .category = 1,
        .hint = "生活给水管流速、水损批量计算，显示多个计算结果",
        .initials = "shgsgplss",
        .items = {{"datebase", "pipe"}},
        .savedKeys = savedKeys(),
        .initialState = initialState,
        .onData = onData,
        .restore = restore,
        .setDefaults = setDefaults,
        .calculate = calculate,
        .react = react,
        .bookOptions =
            [](const ToolSession& s) {
                BookOptions o;
                o.special = {{"单位长度水头损失", 6}, {"S_管径_mm", 0}};
                o.asStored = {"局部水损_百分之", "海澄威廉系数", "流量_tmp", "管长_m"};
                o.digits = {{"流量_m3s", 6}};
                const auto& n = s.state["I_总行数"];
                // The block is repeated once for each stored row, using the count calculate left
                // in the state; anything but an integer gives 0.
                o.repeat = {{"水力计算", n.is_number_integer() ? static_cast<int>(n.get<long long>()) : 0}};
                return o;
            },
        .view = viewOf,
        .numericFields = {"S_海澄威廉系数", "S_流量_tmp", "S_管长_m"},
    };
    return def;
}

}  // namespace aq
