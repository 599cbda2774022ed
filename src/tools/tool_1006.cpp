// Design flow of public buildings whose fixtures are used in bursts, by the
// simultaneous-use percentage of each fixture kind, and the smallest supply
// pipe meeting the velocity rule.
#include "calc/decimal.h"
#include "calc/evaluator.h"
#include "calc/format.h"
#include "calc/pipes.h"
#include "calc/units.h"
#include "tools/fixture_percent.h"
#include "tools/pipe_form.h"
#include "tools/registry.h"
#include "tools/result_rows.h"
#include "tools/stored_flow.h"
#include "tools/supply_pick.h"
#include "tools/view.h"

namespace aq {
namespace {

using J = nlohmann::ordered_json;

// WC self-closing flush valves are summed apart and count at least this much.
const char* kValveName = "大便器：自闭式冲洗阀";
const char* kValveMinimum = "1.2";

// An empty fitting list makes calculate stop without a message until rebuild has run. The segment
// count "0" is likewise a placeholder that setDefaults replaces by "1".
J initialState() {
    return J{{"I_建筑类型id", 1},       {"S_建筑类型", ""},
             {"I_系统类型id", 101},     {"S_系统类型", ""},
             {"I_管材id", 0},           {"S_管材", ""},
             {"S_相同管段数", "0"},     {"calcSingleWater", false},
             {"showAllFitting", false}, {"showFittingData", J::array()}};
}

J initialResult() { return J{{"S_设计秒流量_ls", ""}, {"S_最优管径", ""}, {"S_平均流速_ms", ""}}; }

void onData(ToolSession& s, const nlohmann::json& data) {
    loadPipeRows(s, data, "pipe-supply");
    loadFittingRows(s, data, "datebase_UseWaterPersent", "出错：获取卫生器具同时给水百分数数据失败！");
}

// 0.2 L/s per supply equivalent: FDL2 when hot or cold water is counted alone.
void rebuild(ToolSession& s, bool keepCounts = false) {
    // A value that is not a boolean counts as false, so get is not called on a wrong type.
    const bool single = s.state["calcSingleWater"].is_boolean() && s.state["calcSingleWater"].get<bool>();
    buildFittingList(
        s,
        [single](const nlohmann::json& row) {
            // A row too short for the chosen column yields empty text instead of an access past
            // its end.
            const size_t column = single ? 3 : 2;
            const std::string equivalent = upperOfRange(column < row.size() ? cellText(row[column]) : "");
            // An equivalent of 0.5 gives 0.1 L/s.
            return evaluateFormula(equivalent + "*0.2");
        },
        keepCounts);
}

// The list is rebuilt last because it depends on the building type and both switches. Counts are
// not kept, so the form starts afresh.
void setDefaults(ToolSession& s) {
    s.state["I_建筑类型id"] = 1;
    s.state["I_系统类型id"] = 101;
    s.state["I_管材id"] = 1;
    s.state["S_相同管段数"] = "1";
    s.state["calcSingleWater"] = false;
    s.state["showAllFitting"] = false;
    rebuild(s);
}

void react(ToolSession& s, const std::string& key) {
    // The flag has to be normalised before the rebuild, which treats anything but a boolean as
    // false.
    if (key == "calcSingleWater" || key == "showAllFitting") normaliseFlag(s, key);
    // A switch changes which lines show or their flows, not what the user counted.
    if (key == "calcSingleWater" || key == "showAllFitting") rebuild(s, true);
    else if (key == "I_建筑类型id") rebuild(s);
}

// Sums the flows of ordinary fittings and of flush valves separately, raises the valve sum to its
// minimum, adds the two, and keeps the total from falling below the largest single fitting. Since
// the result is cleared first, each early return leaves it cleared.
bool calculate(ToolSession& s) {
    J& st = s.state;
    clearRecord(s.result);
    if (st["showFittingData"].empty()) return false;
    // The entries are checked before any of them enters a formula or a Decimal.
    if (!validateFittings(s, "给水百分数")) return false;
    if (!anyCountSet(s)) {
        s.toast({"请先设置给水配件的数量"});
        return false;
    }
    if (!checkSegments(s)) return false;

    const std::string segments = text(st, "S_相同管段数");
    std::string others = "0", valves = "0", largest = "0", listText;
    // countedFittings also fills listText, which is stored for the book after the loop.
    for (const CountedFitting& f : countedFittings(s, listText)) {
        // The name is searched for, not compared whole, so a fitting with further text around it
        // still counts as a valve.
        if (f.name.find(kValveName) != std::string::npos) valves = addFlow(valves, f, segments);
        else others = addFlow(others, f, segments);
        // This is the flow of one fitting, without the segment count applied, and valves take part
        // as well.
        if (Decimal(f.flow) > Decimal(largest)) largest = f.flow;
    }
    // Counts can be set and both sums still be zero, for instance through a percentage of 0; there
    // is then no flow to size a pipe for.
    if (Decimal(others).isZero() && Decimal(valves).isZero()) return false;
    st["S_除大便器自闭阀外qnb"] = others;
    st["S_最大卫生器具给水额定流量_ls"] = largest;
    st["S_大便器自闭阀流量初算_ls"] = valves;
    st["S_给水配件列表"] = listText;

    const Decimal qv(valves);
    // A valve sum of 0.6 becomes 1.2 and 1.5 stays 1.5. Zero must stay zero, or a segment without
    // valves would be given 1.2 L/s.
    const std::string valvesUsed = qv > Decimal() && qv < Decimal(kValveMinimum) ? kValveMinimum : valves;
    const std::string first = evaluateFormula(others + "+" + valvesUsed);
    // With other fittings at 0.1, no valves and a largest fitting of 0.2, the design flow is 0.2:
    // the pipe must at least feed that one fitting.
    const std::string design = Decimal(first) < Decimal(largest) ? largest : first;

    const FlowRecord flow = convertFlow("L/s", design);
    storeFlow(st, "S_设计秒流量", flow);
    st["S_大便器自闭阀流量_ls"] = valvesUsed;
    st["S_设计秒流量初算1_ls"] = first;
    // Set after storeFlow, so that this key holds the very text chosen above, whatever was stored
    // under the same prefix.
    st["S_设计秒流量_ls"] = design;
    // Tests the sum before the minimum is applied. A counted valve whose flow comes to zero
    // therefore counts as no valve.
    st["B_有大便器自闭阀"] = qv > Decimal();

    if (!pickSupplyDiameter(s, flow.S_m3s)) return false;
    s.result["S_设计秒流量_ls"] = formatNumber(design);
    return true;
}

bool act(ToolSession& s, const std::string& name, const std::vector<std::string>& args) {
    return fittingAction(s, name, args);
}

J viewOf(const ToolSession& s) {
    using namespace view;
    J params = J::array();
    params.push_back(row({label("建筑类型：", 0), select(s, "I_建筑类型id", optionsOf(buildingTypes()))}));
    params.push_back(row({label("系统类型：", 0),
                          select(s, "I_系统类型id", optionsOf({supplySystemTypes()[0], supplySystemTypes()[1]}))}));
    params.push_back(row({label("给水管材：", 0), select(s, "I_管材id", materialOptions(s))}));

    J after = J::array();
    after.push_back(
        row({check(s, "showAllFitting", "显示全部给水配件"), check(s, "calcSingleWater", "单算热水或冷水")}));
    after.push_back(row({label("相同管段数：", 0), input(s, "S_相同管段数", "")}));

    const J results = resultRows(
        s,
        {{"设计秒流量：", "S_设计秒流量_ls", "L/s"}, {"最优管径：", "S_最优管径"}, {"流速：", "S_平均流速_ms", "m/s"}},
        {.label = 1});

    // The fitting table stands between the two groups of inputs; the switches that change its
    // lines follow it directly.
    return J{{"params", params},
             {"tables", J::array({fittingTable(s, "给水配件名称", "给水百分数")})},
             {"paramsAfter", after},
             {"results", results}};
}

}  // namespace

// calcWhen uses the same test that calculate makes itself. The second one is still needed, as it
// gives the user the message when calculate is called without any count.
const ToolDef& tool1006() {
    static const ToolDef def{
        .id = 1006,
        .title = "公建给水(同时给水百分数)",
        .category = 1,
        .hint = "采用同时给水百分数法计算公共建筑的给水设计秒流量",
        .initials = "gjgstsgsbfs",
        .items = {{"datebase", "pipe"}, {"datebase", "UseWaterPersent"}},
        .initialState = initialState,
        .initialResult = initialResult,
        .onData = onData,
        .setDefaults = setDefaults,
        .calcWhen = anyCountSet,
        .calculate = calculate,
        .react = react,
        .act = act,
        .bookOptions =
            [](const ToolSession& s) {
                // The key exists only after calculate has stored it; until then the default false
                // selects the text without valves.
                const bool valve = s.state.value("B_有大便器自闭阀", false);
                BookOptions o;
                o.repeat = {{"管段列表", 0}};
                o.remove = {{"有大便器自闭冲洗阀", valve ? "DeleteSignOnly" : "DeleteAll"},
                            {"没有大便器自闭冲洗阀", valve ? "DeleteAll" : "DeleteSignOnly"}};
                // Listed diameters are sizes (DN50), not quantities with decimals.
                o.special = {{"管径_mm", 0}};
                o.asStored = {"相同管段数"};
                o.digits = {{"流量_m3s", 6}};
                return o;
            },
        .view = viewOf,
        .textFields = {"S_相同管段数"},
    };
    return def;
}

}  // namespace aq
