// Highest daily, maximum hourly and average hourly demand of an estate or a
// building: rows of water uses from the norm table, summed, plus an allowance
// for unforeseen water.
#include "calc/format.h"
#include "calc/evaluator.h"
#include "tools/norm_table.h"
#include "tools/registry.h"
#include "tools/result_rows.h"
#include "tools/row_list.h"
#include "tools/view.h"

namespace aq {
namespace {

using J = nlohmann::ordered_json;

// The norm helpers are told which field holds the norm. It has to be the same key as the entry in
// kRows, or added rows would miss the value those helpers fill in.
const char* const kNormKey = "S_最高日用水定额";

// The entry fields are copied into every row under their own names.
const RowList kRows{
    .entries = {{"S_建筑类型", "S_建筑类型"},
                {"S_用水类型", "S_用水类型"},
                {"S_最高日用水定额", "S_最高日用水定额", "最高日定额"},
                {"S_定额单位", "S_定额单位"},
                {"S_用水小时_h", "S_用水小时_h", "用水小时"},
                {"S_时变化系数kh", "S_时变化系数kh", "Kh"},
                {"S_数量", "S_数量", "数量"}},
    .columns = {{"建筑类型", "S_建筑类型"},
                {"用水类型", "S_用水类型"},
                {"用水定额", "S_最高日用水定额"},
                {"单位", "S_定额单位"},
                {"时数", "S_用水小时_h"},
                {"kh", "S_时变化系数kh"},
                {"数量", "S_数量"}},
    .emptyMessage = "请先添加用水节点",
    .bookBlocks = {"管段列表"},
};

// A hint key is the field's key with "hint" added, which explains the doubled h in S_用水小时_hhint
// and S_时变化系数khhint. The allowance id 10 must be one of the options in allowanceOptions.
J initialState() {
    return J{
        {"I_总行数", 0},      {"I_建筑类型id", 0},          {"S_建筑类型", ""},           {"I_用水类型id", 0},
        {"S_用水类型", ""},   {"S_最高日用水定额", ""},     {"S_最高日用水定额hint", ""}, {"S_定额单位", ""},
        {"S_用水小时_h", ""}, {"S_用水小时_hhint", ""},     {"S_时变化系数kh", ""},       {"S_时变化系数khhint", ""},
        {"S_数量", "10"},     {"I_未预见水量_百分之id", 10}};
}

J initialResult() { return J{{"S_最高日用水量_m3d", ""}, {"S_最大时用水量_m3h", ""}, {"S_平均时用水量_m3h", ""}}; }

void onData(ToolSession& s, const nlohmann::json& data) {
    loadNorms(s, data, "datebase_WaterHighDay", "出错：获取用水定额及小时变化系数失败！");
}

// A new building and a new use type are handled separately: the first goes through applyBuilding,
// the second through applyUseType. Both work on the same norm field.
void react(ToolSession& s, const std::string& key) {
    if (key == "I_建筑类型id") applyBuilding(s, kNormKey);
    else if (key == "I_用水类型id") applyUseType(s, kNormKey);
}

// Resets the row count and preselects the first building. Quantity and allowance are left as they
// are.
void setDefaults(ToolSession& s) {
    s.state["I_总行数"] = 0;
    // Without norms the user types norm, hours and Kh alone.
    chooseFirstBuilding(s, kNormKey);
}

// Adds up the daily, peak hourly and average hourly volumes over the rows, keeps these sums for
// the book, and applies the allowance to the three totals at the end.
bool calculate(ToolSession& s) {
    J& st = s.state;
    if (!requireRows(s, kRows)) return false;
    const long long rows = rowCount(s);
    clearRecord(s.result);
    // The option's id is the percentage itself, so it can go straight into the formula. The copy
    // with the sign is for display and must not be used for calculating.
    const std::string p = text(st, "I_未预见水量_百分之id");
    st["S_未预见水量_百分之"] = p + "%";

    std::string qd = "0", qh = "0", qa = "0";
    for (long long n = 1; n <= rows; ++n) {
        auto v = [&](const char* key) { return text(st, rowKey(key, n)); };
        // A percentage norm applies to a base volume in m³/d; the others are litres per unit.
        const std::string divisor = v("S_定额单位").find('%') != std::string::npos ? "100" : "1000";
        // This stays an unevaluated piece of formula. A norm of 250 L for 1000 persons gives
        // 250/1000*1000 = 250 m³/d; a norm of 10 % on a base of 500 m³/d gives 10/100*500 = 50.
        const std::string share = v("S_最高日用水定额") + "/" + divisor + "*" + v("S_数量");
        qd = evaluateFormula(qd + "+" + share);
        // The peak uses the row's own hours and Kh, so it is a sum of row peaks. The 250 m³/d
        // above over 24 h with Kh 2.5 add 26.04 m³/h. The share needs no brackets, because its
        // products and quotients are worked from left to right before the sum.
        qh = evaluateFormula(qh + "+" + share + "/" + v("S_用水小时_h") + "*" + v("S_时变化系数kh"));
        // The same share without Kh: 250/24 adds 10.42 m³/h.
        qa = evaluateFormula(qa + "+" + share + "/" + v("S_用水小时_h"));
    }
    st["S_不含未预见最高日用水量_m3d"] = qd;
    st["S_不含未预见最大时用水量_m3h"] = qh;
    st["S_不含未预见平均时用水量_m3h"] = qa;
    // Appending the factor to a sum works because that sum is already one evaluated number. 100
    // with an allowance of 10 becomes 100*(1+10/100) = 110. An unevaluated sum would need
    // brackets.
    const std::string factor = "*(1+" + p + "/100)";
    st["S_最高日用水量_m3d"] = evaluateFormula(qd + factor);
    st["S_最大时用水量_m3h"] = evaluateFormula(qh + factor);
    st["S_平均时用水量_m3h"] = evaluateFormula(qa + factor);

    // The state keeps the values as evaluated, and the result gets the formatted copies, so
    // rounding for display does not reach the stored figures.
    for (const char* k : {"S_最高日用水量_m3d", "S_最大时用水量_m3h", "S_平均时用水量_m3h"})
        s.result[k] = formatNumber(text(st, k));
    return true;
}

// Offers 8 % to 12 %. calculate takes the id as the percentage, so an added option must use its
// percentage as its id.
J allowanceOptions() {
    J out = J::array();
    for (int p = 8; p <= 12; ++p) out.push_back({p, std::to_string(p) + "%"});
    return out;
}

J viewOf(const ToolSession& s) {
    using namespace view;
    const J& st = s.state;
    J params = J::array();
    params.push_back(row({label("建筑类型：", 0), select(s, "I_建筑类型id", buildingOptions(s))}));
    params.push_back(row({label("用水类型：", 0), select(s, "I_用水类型id", useOptions(s))}));
    params.push_back(row({label("最高日定额：", 0), input(s, "S_最高日用水定额", text(st, "S_最高日用水定额hint")),
                          view::text("S_定额单位", text(st, "S_定额单位"))}));
    params.push_back(row({label("用水小时：", 0), input(s, "S_用水小时_h", text(st, "S_用水小时_hhint"))}));
    params.push_back(row({label("Kh：", 0), input(s, "S_时变化系数kh", text(st, "S_时变化系数khhint"))}));
    params.push_back(row({label("数量：", 0), input(s, "S_数量", ""), button("添 加", "add")}));

    const J table = rowListTable(s, kRows);

    J after = J::array();
    // The allowance is set apart from the entry fields because it applies to the totals, not to a
    // single row; changing it does not require adding the rows again.
    after.push_back(row({label("未预见水量：", 0), select(s, "I_未预见水量_百分之id", allowanceOptions())}));

    const J results = resultRows(s, {{"最高日用水量：", "S_最高日用水量_m3d", "m3/d"},
                                     {"最大时用水量：", "S_最大时用水量_m3h", "m3/h"},
                                     {"平均时用水量：", "S_平均时用水量_m3h", "m3/h"}});
    return J{{"params", params}, {"tables", J::array({table})}, {"paramsAfter", after}, {"results", results}};
}

}  // namespace

const ToolDef& tool1007() {
    static const ToolDef def{
        .id = 1007,
        .title = "最高日最大时用水量",
        .category = 1,
        .hint = "计算整个小区最高日用水量和最大时用水量",
        .initials = "zgrzdsysl",
        .items = {{"datebase", "WaterHighDay"}},
        .initialState = initialState,
        .initialResult = initialResult,
        .onData = onData,
        .setDefaults = setDefaults,
        .calcWhen = hasRows,
        .calculate = calculate,
        .react = react,
        .act = [](ToolSession& s, const std::string& name,
                  const std::vector<std::string>& args) { return rowListAction(s, kRows, name, args); },
        .bookOptions =
            [](const ToolSession& s) {
                BookOptions o;
                // The detail lines are repeated according to the rows held in the state, using the
                // same row description as the table on screen.
                o.repeat = rowListRepeats(s, kRows);
                o.asStored = {"最高日用水定额", "用水小时_h", "时变化系数kh", "S_数量"};
                // The sums before the allowance feed the lines that add it.
                o.digits = {{"不含未预见", 6}};
                return o;
            },
        .view = viewOf,
        .textFields = {"S_最高日用水定额", "S_用水小时_h", "S_时变化系数kh", "S_数量"},
        .entryFields = rowEntryFields(kRows),
    };
    return def;
}

}  // namespace aq
