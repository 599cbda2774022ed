// Drainage horizontal pipe: Manning flow of one part-filled gravity pipe.
#include "calc/blanks.h"
#include "calc/decimal.h"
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

// The capacity as the formula gives it (m3/s) first: the order saved forms hold.
constexpr FlowUnit kFlowUnits[] = {FlowUnit::m3s, FlowUnit::ls, FlowUnit::m3h};

// Ids of -1 stand for nothing chosen until setDefaults or a saved form fills them. Both verdict
// flags start true so that nothing is marked as failing before the first calculation.
J initialState() {
    return J{{"I_系统类型id", -1},    {"I_管材id", -1},          {"S_管渠粗糙系数", ""}, {"I_管径id", -1},
             {"B_按内径计算", true},  {"S_管道计算内径_mm", ""}, {"S_充满度", ""},       {"S_坡度_千分之", ""},
             {"S_速度规则", ""},      {"B_符合经济流速", true},  {"S_管径符号", ""},     {"S_管径_mm", ""},
             {"S_设计秒流量_ls", ""}, {"B_排水能力满足", true}};
}

// The final loop of calculate walks these keys and reads each from the state, so a new result
// needs its key here and a value of the same name in the state.
J initialResult() {
    return J{{"S_流量_ls", ""}, {"S_流量_m3h", ""},   {"S_流量_m3s", ""},       {"S_平均流速_ms", ""},
             {"S_湿周_m", ""},  {"S_水力半径_m", ""}, {"S_过水断面面积_m2", ""}};
}

void onData(ToolSession& s, const nlohmann::json& data) { loadPipeRows(s, data, "pipe-drainage"); }

// Saved values are laid over the state first, then the pipe row of the saved material is applied
// again. If the material is not found, the merged values stand as saved.
void restore(ToolSession& s, const J& saved) {
    for (const auto& [k, v] : saved.items()) s.state[k] = v;
    // Remembered before usePipeRow and put back after it, so the saved symbol wins over whatever
    // applying the row leaves.
    const J symbol = s.state["S_管径符号"];
    // The type is tested before the conversion, so a saved id that is not an integer ends the
    // restore quietly instead of reaching get.
    const nlohmann::json* row =
        s.state["I_管材id"].is_number_integer() ? findPipeRow(s, s.state["I_管材id"].get<long long>()) : nullptr;
    if (!row) return;
    // usePipeRow works on a copy, which keeps the loaded table apart from what is done to the row.
    nlohmann::json copy = *row;
    usePipeRow(s, copy);
    s.state["S_管径符号"] = symbol;
}

// The ids must be in place before the last line, because materialReaction works from the material
// in the state. react makes the same call, so the default material is treated like one picked by
// hand.
void setDefaults(ToolSession& s) {
    s.state["I_系统类型id"] = 201;
    s.state["I_管材id"] = 77;
    s.state["I_管径id"] = 0;
    s.state["B_按内径计算"] = true;
    s.state["S_充满度"] = "0.5";
    s.state["S_坡度_千分之"] = "10";
    s.state["B_符合经济流速"] = true;
    materialReaction(s, 12, "S_管渠粗糙系数");
}

void react(ToolSession& s, const std::string& key) {
    if (key == "I_管材id") materialReaction(s, 12, "S_管渠粗糙系数");
    else if (key == "I_管径id") applyDiameter(s, s.state["I_管径id"].get<long long>());
}

// Checks the inputs, computes the part-filled flow, then judges velocity and capacity.
// Intermediate values go to the state as calculated; rounding is applied just to the copies in
// s.result.
bool calculate(ToolSession& s) {
    J& st = s.state;
    clearRecord(s.result);
    const bool byInner = st["B_按内径计算"].get<bool>();
    std::vector<Field> fields{
        {"管渠粗糙系数", st["S_管渠粗糙系数"]}, {"坡度", st["S_坡度_千分之"]}, {"充满度", st["S_充满度"]}};
    // The inner diameter is required only when it is the one calculated with; otherwise the field
    // may stay empty.
    if (byInner) fields.push_back({"计算内径", st["S_管道计算内径_mm"]});
    // The design flow is optional: given (typed, or sent from 3002/3003), the capacity is checked against it.
    const bool checked = !trim(text(st, "S_设计秒流量_ls")).empty();
    // A blank design flow is left out of validation, but once something is entered it has to be a
    // proper number, as it is parsed for the comparison below.
    if (checked) fields.push_back({"设计秒流量", st["S_设计秒流量_ls"]});
    if (!validateInputs(s.toaster(), fields)) return false;

    // Parsed after validation, so the text is already known to be a number. Zero is refused and a
    // full pipe is allowed: 0.5 and 1 pass, 0 and 1.2 do not.
    Decimal fill(text(st, "S_充满度"));
    if (fill <= Decimal() || fill > Decimal("1")) {
        s.toast({"排水管道充满度取值应大于0且小于等于1"});
        return false;
    }
    // The diameter chosen by the check box goes under one key, and the flow formula reads that key
    // in either case.
    st["S_实际计算管径_mm"] = byInner ? st["S_管道计算内径_mm"] : st["S_管径_mm"];
    st["S_系统类型"] = textOf(drainageSystemTypes(), st["I_系统类型id"].get<long long>());
    st["S_管材"] = materialName(s, st["I_管材id"].get<long long>());

    const Outcome<PartFilledFlow> filled = partFilledPipeFlow(text(st, "S_实际计算管径_mm"), text(st, "S_充满度"),
                                                              text(st, "S_坡度_千分之"), text(st, "S_管渠粗糙系数"));
    // The result record was cleared at the start, so a failed formula leaves no earlier figures on
    // show.
    if (!filled) {
        s.toast({filled.error()});
        return false;
    }
    const PartFilledFlow& f = *filled;
    st["S_过水断面面积_m2"] = f.area;
    st["S_湿周_m"] = f.wettedPerimeter;
    st["S_水力半径_m"] = f.hydraulicRadius;
    st["S_平均流速_ms"] = f.velocity;

    // Converted once from m3/s and stored in each listed unit: 0.002 m3/s is 2 L/s or 7.2 m3/h.
    // The L/s value is needed by the capacity check below.
    FlowRecord flow = convertFlow("m3/s", f.flow);
    storeFlow(st, "S_流量", flow, kFlowUnits);

    // The velocity rule is looked up by the listed diameter S_管径_mm, even when the flow was
    // calculated with the inner one.
    auto rule = checkVelocityRule(text(st, "S_管径符号"), text(st, "S_管径_mm"),
                                  static_cast<int>(st["I_系统类型id"].get<long long>()), text(st, "S_平均流速_ms"));
    st["S_速度规则"] = rule.rule;
    st["B_符合经济流速"] = rule.good;
    // Without a design flow there is nothing to fail, so the flag is true. Equality passes: a
    // capacity of 2 L/s satisfies 2 but not 2.1.
    st["B_排水能力满足"] = !checked || Decimal(text(st, "S_流量_ls")) >= Decimal(text(st, "S_设计秒流量_ls"));

    // v refers to the element inside s.result, so assigning to it fills the record although the
    // binding is const.
    for (const auto& [k, v] : s.result.items()) v = formatNumber(text(st, k));
    return true;
}

J viewOf(const ToolSession& s) {
    using namespace view;
    const J& st = s.state;
    // The view may be drawn from a state with missing or odd flags. An unusable check box counts
    // as off, while an unusable velocity verdict counts as good, so no warning appears without a
    // calculated reason.
    const bool byInner = st["B_按内径计算"].is_boolean() && st["B_按内径计算"].get<bool>();
    const bool good = !st["B_符合经济流速"].is_boolean() || st["B_符合经济流速"].get<bool>();
    J params = J::array();
    params.push_back(row({label("系统类型：", 0), select(s, "I_系统类型id", optionsOf(drainageSystemTypes()))}));
    params.push_back(row({label("管材：", 0), select(s, "I_管材id", materialOptions(s))}));
    params.push_back(row({label("管渠粗糙系数：", 0), input(s, "S_管渠粗糙系数", "请输入管渠粗糙系数")}));
    params.push_back(
        row({label("管径：", 0), select(s, "I_管径id", diameterOptions(s)), check(s, "B_按内径计算", "计算内径：", 1),
             input(s, "S_管道计算内径_mm", "", !byInner, 2, 66)}));
    params.push_back(row({label("充满度(0~1)：", 0), input(s, "S_充满度", "0~1")}));
    params.push_back(row({label("坡度(千分之)：", 0), input(s, "S_坡度_千分之", "")}));
    params.push_back(row({label("设计秒流量：", 0), input(s, "S_设计秒流量_ls", "选填"), unit("L/s", 2)}));

    J results = resultRows(s, {{"最大流量：", "S_流量_ls", "L/s"},
                               {"最大流量：", "S_流量_m3h", "m3/h"},
                               {"最大流量：", "S_流量_m3s", "m3/s"},
                               {"平均流速：", "S_平均流速_ms", "m/s", !good},
                               {"湿周：", "S_湿周_m", "m"},
                               {"水力半径：", "S_水力半径_m", "m"},
                               {"过水断面面积：", "S_过水断面面积_m2", "m2"}});
    // The verdict row appears only after a calculation and with a design flow entered, because the
    // flag is also true when no check was made.
    if (s.computed && !trim(text(st, "S_设计秒流量_ls")).empty()) {
        const bool enough = !st["B_排水能力满足"].is_boolean() || st["B_排水能力满足"].get<bool>();
        // Qualified to pick the view builder and not the text(state, key) reader used around it.
        J check = view::text("B_排水能力满足", enough ? "最大流量不小于设计秒流量" : "最大流量小于设计秒流量");
        check["mark"] = enough ? "√" : "×";
        check["good"] = enough;
        results.push_back(row({label("排水能力：", 3), check}));
    }
    return J{{"params", params},
             {"results", results},
             {"description", {{"key", "S_速度规则"}, {"text", text(st, "S_速度规则")}}}};
}

}  // namespace

// Built on the first call and shared from then on, so the callbacks keep all changing data in the
// session they are given.
const ToolDef& tool3001() {
    static const ToolDef def{
        .id = 3001,
        .title = "生活排水横管水力计算",
        .category = 3,
        .hint = "生活排水横管详细水力计算",
        .initials = "shpshgsljs",
        .items = {{"datebase", "pipe"}},
        .initialState = initialState,
        .initialResult = initialResult,
        .onData = onData,
        .restore = restore,
        .setDefaults = setDefaults,
        .calculate = calculate,
        .react = react,
        .bookOptions =
            [](const ToolSession& s) {
                BookOptions o;
                o.asStored = {"S_管径_mm", "管渠粗糙系数", "充满度", "坡度_千分之", "设计秒流量_ls"};
                // The same blank test as in calculate, so the book's capacity block follows
                // whether a check was really made.
                const bool checked = !trim(text(s.state, "S_设计秒流量_ls")).empty();
                o.remove = {{"排水能力校核", checked ? "DeleteSignOnly" : "DeleteAll"}};
                // A, χ and R feed the lines after them.
                o.digits = {{"过水断面面积_m2", 6}, {"湿周_m", 6}, {"水力半径_m", 6}};
                return o;
            },
        .view = viewOf,
        .textFields = {"S_管渠粗糙系数", "S_管道计算内径_mm", "S_充满度", "S_坡度_千分之", "S_设计秒流量_ls"},
    };
    return def;
}

}  // namespace aq
