// Drainage design flow where fixtures drain together in a known share, at
// least one water closet's flow, with the horizontal pipe and stack for it.
#include "calc/decimal.h"
#include "calc/format.h"
#include "calc/pipes.h"
#include "calc/units.h"
#include "tools/drainage_pick.h"
#include "tools/fixture_percent.h"
#include "tools/pipe_form.h"
#include "tools/registry.h"
#include "tools/stored_flow.h"
#include "tools/view.h"

namespace aq {
namespace {

using J = nlohmann::ordered_json;

// Blank form state, keyed by the names that calculate, react and viewOf read later. The building
// type and material ids stay at -1 until setDefaults or the user writes one. showFittingData
// starts as an empty array, which calculate takes as a quiet reason to stop.
J initialState() {
    return J{{"I_建筑类型id", -1},
             {"S_建筑类型", ""},
             {"I_管材id", -1},
             {"S_管材", ""},
             {"S_坡度_千分之", "26"},
             {"S_充满度", "0.5"},
             {"I_立管类型id", 2},
             {"S_立管形式", ""},
             {"S_相同管段数", "1"},
             {"showAllFitting", false},
             {"showFittingData", J::array()}};
}

// The percentage key here is the item pair datebase and DrainageWaterPersent from tool3003 joined
// by an underscore, so the two must be changed together.
void onData(ToolSession& s, const nlohmann::json& data) {
    loadPipeRows(s, data, "pipe-drainage");
    loadFittingRows(s, data, "datebase_DrainageWaterPersent", "出错：获取卫生器具同时排水百分数数据失败！");
}

// The lambda reads a line's percentage from the third cell and passes it through upperOfRange. A
// row with fewer than three cells gives empty text instead of an out-of-range read.
void rebuild(ToolSession& s, bool keepCounts = false) {
    buildFittingList(
        s, [](const nlohmann::json& row) { return upperOfRange(row.size() > 2 ? cellText(row[2]) : ""); }, keepCounts);
}

void setDefaults(ToolSession& s) {
    s.state["I_建筑类型id"] = 1;
    s.state["I_管材id"] = 77;
    s.state["S_坡度_千分之"] = "26";
    s.state["S_充满度"] = "0.5";
    s.state["I_立管类型id"] = 2;
    s.state["S_立管形式"] = "";
    s.state["S_立管类型"] = "";
    s.state["S_相同管段数"] = "1";
    s.state["showAllFitting"] = false;
    // The rebuild comes last because the list follows the building type and the show-all flag, the
    // same two keys that make react rebuild it. Counts are not kept here, so the defaults start
    // from a fresh list.
    rebuild(s);
}

void react(ToolSession& s, const std::string& key) {
    // The flag is normalised before the rebuild below, so the list is built from the normalised
    // value.
    if (key == "showAllFitting") normaliseFlag(s, key);
    // Showing every line keeps what the user counted on the lines that stay.
    if (key == "showAllFitting") rebuild(s, true);
    else if (key == "I_建筑类型id") rebuild(s);
}

// The checks the equivalent-method drainage tool makes, so that a slope or
// filling the Manning pick cannot use is named as such.
bool checkPipeInputs(ToolSession& s) {
    const J& st = s.state;
    if (!validateInputs(s.toaster(), {{"横管坡度", st["S_坡度_千分之"]}, {"充满度", st["S_充满度"]}})) return false;
    // Parsed only after validateInputs has accepted the text.
    const Decimal fill(text(st, "S_充满度"));
    // A filling of exactly 1, a full pipe, passes; 1.01 is refused.
    if (fill > Decimal("1")) {
        s.toast({"排水管道充满度取值应大于0且小于等于1"});
        return false;
    }
    return true;
}

// A water closet on the segment sets the least drain size, whatever its
// percentage: a count is enough.
bool carriesWaterCloset(const ToolSession& s) {
    for (const auto& f : s.state["showFittingData"]) {
        if (!f.is_object() || !isWaterCloset(f.value("FName", ""))) continue;
        // The count is typed text. Text that does not parse is skipped, and 0 fails the strict
        // comparison, so neither makes the segment carry a water closet.
        const auto count = Decimal::parse(trim(f.value("FNum", "")));
        if (count && *count > Decimal()) return true;
    }
    return false;
}

// Works in two stages: the design flow from the counted fittings, then the pipe and stack for that
// flow. The flow is stored before the slope and filling are checked, so a refusal in the second
// stage still leaves the flow result in place.
bool calculate(ToolSession& s) {
    J& st = s.state;
    clearRecord(s.result);
    // No list means nothing to ask the user about, so this stops without a message.
    if (st["showFittingData"].empty()) return false;
    if (!anyCountSet(s)) {
        s.toast({"请先设置排水配件的数量"});
        return false;
    }
    if (!validateFittings(s, "排水百分数")) return false;
    if (!checkSegments(s)) return false;

    const std::string segments = text(st, "S_相同管段数");
    std::string sum = "0", closet = "0", listText;
    for (const CountedFitting& f : countedFittings(s, listText)) {
        sum = addFlow(sum, f, segments);
        // Keeps the largest single flow among the counted water closets. It is one fitting's flow,
        // not multiplied by its count or by the number of segments.
        if (f.name.find("大便器") != std::string::npos && Decimal(f.flow) > Decimal(closet)) closet = f.flow;
    }
    st["S_排水配件列表"] = listText;
    // The sum cannot fall below one closet's flow. With a sum of 0.9 and a closet at 1.5 the
    // design flow is 1.5; with a sum of 2.4 it stays 2.4.
    const std::string design = Decimal(sum) < Decimal(closet) ? closet : sum;

    const FlowRecord flow = convertFlow("L/s", design);
    storeFlow(st, "S_设计秒流量", flow);
    // The sum before the lower limit and the closet flow are both kept, so the state shows which
    // of the two gave the design flow.
    st["S_设计秒流量初算1_ls"] = sum;
    st["S_大便器流量_ls"] = closet;
    s.result["S_设计秒流量_ls"] = formatNumber(flow.S_ls);
    st["B_按内径计算"] = true;
    // get throws if the id is held as a string, so the stack type must stay a number in the state.
    st["S_立管类型"] = textOf(stackTypes(), st["I_立管类型id"].get<long long>());

    if (!checkPipeInputs(s)) return false;
    return pickDrainagePipeAndStack(s, carriesWaterCloset(s));
}

bool act(ToolSession& s, const std::string& name, const std::vector<std::string>& args) {
    return fittingAction(s, name, args);
}

J viewOf(const ToolSession& s) {
    using namespace view;
    J params = J::array();
    params.push_back(row({label("建筑类型：", 0), select(s, "I_建筑类型id", optionsOf(buildingTypes()))}));
    params.push_back(row({label("横管材质：", 0), select(s, "I_管材id", materialOptions(s))}));
    params.push_back(row({label("横管坡度(‰)：", 0), input(s, "S_坡度_千分之", "")}));
    params.push_back(row({label("充满度(0~1)：", 0), input(s, "S_充满度", "0~1")}));
    params.push_back(row({label("立管类型：", 0), select(s, "I_立管类型id", optionsOf(stackTypes()))}));

    J after = J::array();
    after.push_back(row(
        {label("相同管段数：", 0), input(s, "S_相同管段数", ""), check(s, "showAllFitting", "显示全部排水配件", 1)}));

    return J{{"params", params},
             {"tables", J::array({fittingTable(s, "排水配件名称", "排水百分数")})},
             {"paramsAfter", after},
             {"results", drainageResultRows(s)},
             {"description", drainageNote(s)}};
}

}  // namespace

// The definition is built once, on the first call, and each caller gets a reference to the same
// object.
const ToolDef& tool3003() {
    static const ToolDef def{
        .id = 3003,
        .title = "生活排水(同时排水百分数)",
        .category = 3,
        .hint = "采用同时排水百分数法计算生活排水设计秒流量",
        .initials = "shpstspsbfs",
        .items = {{"datebase", "pipe"}, {"datebase", "DrainageWaterPersent"}},
        .initialState = initialState,
        .initialResult = drainageResultRecord,
        .onData = onData,
        .setDefaults = setDefaults,
        .calcWhen = anyCountSet,
        .calculate = calculate,
        .react = react,
        .act = act,
        .bookOptions =
            [](const ToolSession& s) {
                BookOptions o;
                o.repeat = {{"管段列表", 0}};
                // The minimum closet size entry depends on the note in S_最小管径说明: with an empty
                // note it gets DeleteAll, otherwise DeleteSignOnly. The two flush valve entries
                // get DeleteAll whatever the input.
                o.remove = {
                    {"有大便器自闭冲洗阀", "DeleteAll"},
                    {"没有大便器自闭冲洗阀", "DeleteAll"},
                    {"大便器最小管径", text(s.state, "S_最小管径说明").empty() ? "DeleteAll" : "DeleteSignOnly"}};
                // Listed diameters are sizes (DN50), not quantities with decimals.
                o.special = {{"管径_mm", 0}};
                // These are the three typed fields that textFields lists below.
                o.asStored = {"相同管段数", "坡度_千分之", "充满度"};
                return o;
            },
        .view = viewOf,
        .textFields = {"S_坡度_千分之", "S_充满度", "S_相同管段数"},
    };
    return def;
}

}  // namespace aq
