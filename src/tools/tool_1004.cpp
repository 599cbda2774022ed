// Residential design flow by the outflow-probability method, with the
// fixture-equivalents panel and the pick of the smallest fitting diameter.
#include <cstdlib>

#include "calc/evaluator.h"
#include "calc/format.h"
#include "calc/pipes.h"
#include "calc/units.h"
#include "tools/design_flow.h"
#include "tools/equivalents_panel.h"
#include "tools/pipe_form.h"
#include "tools/registry.h"
#include "tools/result_rows.h"
#include "tools/row_list.h"
#include "tools/stored_flow.h"
#include "tools/supply_pick.h"
#include "tools/view.h"

namespace aq {
namespace {

using J = nlohmann::ordered_json;

// The ids must match the text in the first cell of the norm rows, because typeHandler looks a type
// up by that cell.
const std::vector<ListOption>& residentialTypes() {
    static const std::vector<ListOption> list{
        {1, "普通住宅(热水器)"}, {2, "普通住宅(集中热水或家用热水机组)"}, {3, "别墅(家用热水机组)"}};
    return list;
}

// The name is shared by kRows.computed and calculate, so that the value written for a row and the
// column the row list treats as computed stay under one key.
const char* kRowU0 = "S_支管平均出流概率U0_百分之";

// The six inputs are copied into every branch row; a branch's probability goes with it.
const RowList kRows{
    .entries = {{"S_用水定额_lpd", "S_用水定额_lpd", "用水定额"},
                {"S_户均人数", "S_户均人数", "户均人数"},
                {"S_户均当量", "S_户均当量", "户均当量"},
                {"S_时变化系数kh", "S_时变化系数kh", "时变化系数"},
                {"S_用水小时_h", "S_用水小时_h", "用水小时"},
                {"S_相同户数", "S_相同户数", "相同户数"}},
    .computed = {kRowU0},
    .columns = {{"用水定额", "S_用水定额_lpd"},
                {"Kh", "S_时变化系数kh"},
                {"用水小时", "S_用水小时_h"},
                {"户均当量", "S_户均当量"},
                {"户均人数", "S_户均人数"},
                {"户数", "S_相同户数"}},
    .emptyMessage = "请先添加用水点",
    .bookBlocks = {"管段列表", "支管平均出流概率列表"},
};

const EquivalentsPanel kPanel{"户均当量统计", "S_户均当量", true};

// The pipe material id starts at -1 and stays there until setDefaults finds loaded materials. The
// text fields start empty, and setDefaults and typeHandler fill them.
J initialState() {
    return J{{"I_总行数", 0},          {"I_住宅类型id", 1},   {"S_住宅类型", ""}, {"S_用水定额_lpd", ""},
             {"S_用水定额hint", ""},   {"S_户均人数", ""},    {"S_户均当量", ""}, {"S_时变化系数kh", ""},
             {"S_时变化系数hint", ""}, {"S_用水小时_h", ""},  {"S_相同户数", ""}, {"I_管材id", -1},
             {"S_管材", ""},           {"I_系统类型id", 101}, {"S_系统类型", ""}};
}

// calculate writes the flow and the mean U0 itself, but not before pickSupplyDiameter has
// succeeded.
J initialResult() {
    return J{{"S_流量_ls", ""}, {"S_最优管径", ""}, {"S_平均流速_ms", ""}, {"S_干管平均出流概率U0_百分之", ""}};
}

// Takes the lower end of a range: "130~300" gives "130". Without a tilde, find returns npos and
// substr then returns the whole text, so a single value such as "2.5" passes unchanged.
std::string beforeFirstTilde(const std::string& t) { return t.substr(0, t.find('~')); }

void onData(ToolSession& s, const nlohmann::json& data) {
    loadPipeRows(s, data, "pipe-supply");

    // The array is put in place before the lookup, so typeHandler can loop over it even when the
    // norm table is absent; it then finds no match and changes nothing.
    s.local["norms"] = nlohmann::json::array();
    if (const nlohmann::json* rows = referenceRows(data, "datebase_ResidentialWaterStandard")) s.local["norms"] = *rows;
    else s.toast({"出错：获取住宅生活用水定额及小时变化系数失败！"});

    std::vector<PanelFixture> fixtures;
    // A missing fixture table gives no message here: the panel is built from an empty list. Rows
    // with fewer than four cells are skipped, since cells 1 to 3 are read.
    if (const nlohmann::json* rows = referenceRows(data, "datebase_UseWaterFlowDL")) {
        for (const auto& r : *rows)
            if (r.is_array() && r.size() >= 4) fixtures.push_back({cellText(r[1]), cellText(r[2]), cellText(r[3])});
    }
    buildEquivalentsPanel(s, kPanel, fixtures);

    loadU0AlphaTable(s, data);
}

// Copies the norm row of the chosen residential type into the entry fields. The first row whose id
// matches as text wins; with no match the fields keep what they held. Rows need six cells because
// Kh is read from index 5.
void typeHandler(ToolSession& s) {
    const std::string id = std::to_string(s.state["I_住宅类型id"].get<long long>());
    for (const auto& r : s.local["norms"]) {
        if (!r.is_array() || r.size() < 6 || cellText(r[0]) != id) continue;
        const std::string day = cellText(r[3]), kh = cellText(r[5]);
        // The hints keep the full range for the input placeholders, while the fields below take
        // its lower end as a starting value that the user can edit.
        s.state["S_用水定额hint"] = day;
        s.state["S_时变化系数hint"] = kh;
        s.state["S_用水定额_lpd"] = beforeFirstTilde(day);
        s.state["S_时变化系数kh"] = beforeFirstTilde(kh);
        s.state["S_住宅类型"] = cellText(r[1]);
        return;
    }
}

// Resets the form for a new calculation. Norm, Kh and the type's name are not set directly: they
// come from typeHandler, which must therefore run after the type id is set.
void setDefaults(ToolSession& s) {
    s.state["I_总行数"] = 0;
    s.state["I_住宅类型id"] = 1;
    s.state["S_户均人数"] = "3.5";
    s.state["S_户均当量"] = "4";
    s.state["S_用水小时_h"] = "24";
    s.state["S_相同户数"] = "1";
    s.state["I_系统类型id"] = 101;
    // Without loaded materials there is no first pipe to choose, so the id keeps its earlier
    // value.
    if (!s.local["materials"].empty()) s.state["I_管材id"] = firstPipeId(s);
    typeHandler(s);
}

// Works out U0 for each branch row, weights these into one mean for the main, reads αc at that
// mean, and turns αc and the total equivalents into the design flow. Intermediate values go into
// the state as they arise, so they remain there when a later step returns false.
bool calculate(ToolSession& s) {
    J& st = s.state;
    if (!requireRows(s, kRows)) return false;
    const long long rows = rowCount(s);
    // Cleared before the steps below that can fail, so that a false return does not leave the
    // figures of an earlier run on show.
    clearRecord(s.result);

    std::string sumU0Ng = "0", sumNg = "0";
    for (long long n = 1; n <= rows; ++n) {
        auto v = [&](const char* key) { return text(st, rowKey(key, n)); };
        const std::string ng = v("S_户均当量"), h = v("S_相同户数");
        // The factor 100 makes U0 a percentage and 3600 turns hours into seconds. With 200 L per
        // person and day, 3.5 persons, Kh 2.5, 4 equivalents and 24 h this is 175000/69120, about
        // 2.53.
        std::string u0 = evaluateFormula("100*" + v("S_用水定额_lpd") + "*" + v("S_户均人数") + "*" +
                                         v("S_时变化系数kh") + "/(0.2*" + ng + "*" + v("S_用水小时_h") + "*3600)");
        st[rowKey(kRowU0, n)] = u0;
        // A row counts with its equivalents times its number of identical households, in this sum
        // and in the next.
        sumU0Ng = evaluateFormula(sumU0Ng + "+" + u0 + "*" + ng + "*" + h);
        sumNg = evaluateFormula(sumNg + "+" + ng + "*" + h);
    }
    // The mean is weighted, not plain. Rows with U0 2.5, Ng 4, 10 households and U0 3.5, Ng 5, 4
    // households give (100+70)/(40+20) = 2.83, where the plain mean would be 3.
    const std::string meanU0 = evaluateFormula(sumU0Ng + "/" + sumNg);
    st["S_干管的U0Ng总和"] = sumU0Ng;
    st["S_干管的Ng总和"] = sumNg;
    st["S_干管平均出流概率U0_百分之"] = meanU0;

    std::string alphaC;
    if (!alphaCAt(s, meanU0, alphaC)) return false;
    st["S_对应于Uo的系数ac"] = alphaC;

    // A total of exactly 1 passes. One household with 0.5 equivalents is refused, while two such
    // households are accepted. Text that is not a number reads as 0 and is refused too.
    if (std::strtod(sumNg.c_str(), nullptr) < 1) {
        s.toast({"出错：卫生器具当量总数不应小于1！"});
        return false;
    }
    const ProbabilityFlow pf = probabilityFlow(alphaC, sumNg);
    st["S_同时出流概率U_百分之"] = pf.u;

    FlowRecord flow = convertFlow("L/s", pf.q);
    storeFlow(st, "S_流量", flow);

    // The pick works on m³/s while the result shows L/s; both come from the same converted record,
    // so they cannot drift apart.
    if (!pickSupplyDiameter(s, flow.S_m3s)) return false;
    s.result["S_流量_ls"] = formatNumber(flow.S_ls);
    s.result["S_干管平均出流概率U0_百分之"] = formatNumber(meanU0);
    return true;
}

// The row list gets the action first; the panel is asked only when the row list did not handle it.
bool act(ToolSession& s, const std::string& name, const std::vector<std::string>& args) {
    return rowListAction(s, kRows, name, args) || equivalentsPanelAction(s, kPanel, name, args);
}

// Choosing another type overwrites a norm and Kh typed by hand. Other edits leave them alone.
void react(ToolSession& s, const std::string& key) {
    if (key == "I_住宅类型id") typeHandler(s);
}

J viewOf(const ToolSession& s) {
    using namespace view;
    const J& st = s.state;
    J params = J::array();
    params.push_back(row({label("住宅类型：", 0), select(s, "I_住宅类型id", optionsOf(residentialTypes()))}));
    params.push_back(
        row({label("用水定额：", 0), input(s, "S_用水定额_lpd", text(st, "S_用水定额hint")), unit("L/人·d", 2)}));
    params.push_back(row({label("户均人数：", 0), input(s, "S_户均人数", ""), unit("人", 2)}));
    // The input is held in a variable so that the panel action can be attached before the row is
    // built.
    J eq = input(s, "S_户均当量", "");
    eq["suffixAction"] = "panel";
    params.push_back(row({label("户均当量：", 0), eq, unit("当量", 2)}));
    params.push_back(row({label("时变化系数：", 0), input(s, "S_时变化系数kh", text(st, "S_时变化系数hint"))}));
    params.push_back(row({label("用水小时：", 0), input(s, "S_用水小时_h", ""), unit("h", 2)}));
    params.push_back(row({label("相同户数：", 0), input(s, "S_相同户数", ""), unit("户", 2)}));
    params.push_back(row({button("添 加", "add")}));
    params.push_back(row({label("给水管材：", 0), select(s, "I_管材id", materialOptions(s))}));
    // Offers the first two supply system types, so their order in that shared list matters here.
    // The default id 101 should remain among them.
    params.push_back(row({label("系统类型：", 0),
                          select(s, "I_系统类型id", optionsOf({supplySystemTypes()[0], supplySystemTypes()[1]}))}));

    const J table = rowListTable(s, kRows);

    const J results = resultRows(s, {{"设计秒流量：", "S_流量_ls", "L/s"},
                                     {"最优管径：", "S_最优管径"},
                                     {"流速：", "S_平均流速_ms", "m/s"},
                                     // The building's mean U0 also sizes its supply path (1010).
                                     {"平均出流概率：", "S_干管平均出流概率U0_百分之", "%"}});

    J out{{"params", params}, {"tables", J::array({table})}, {"results", results}};
    // The view is null when there is no panel to draw, and the key is then left out rather than
    // sent as null.
    J panel = equivalentsPanelView(s, kPanel);
    if (!panel.is_null()) out["panel"] = panel;
    return out;
}

}  // namespace

const ToolDef& tool1004() {
    static const ToolDef def{
        .id = 1004,
        .title = "住宅给水设计秒流量",
        .category = 1,
        .hint = "通过计算出流概率的方法计算住宅生活给水设计秒流量",
        .initials = "zzgssjmll",
        .items = {{"datebase", "pipe"},
                  {"datebase", "ResidentialWaterStandard"},
                  {"datebase", "UseWaterFlowDL"},
                  {"datebase", "U0_ac"}},
        .initialState = initialState,
        .initialResult = initialResult,
        .onData = onData,
        .setDefaults = setDefaults,
        .calcWhen = hasRows,
        .calculate = calculate,
        .react = react,
        .act = act,
        .bookOptions =
            [](const ToolSession& s) {
                BookOptions o;
                o.repeat = rowListRepeats(s, kRows);
                // With a single branch row the block for several branches is dropped whole; from
                // two rows on only its marks go.
                o.remove = {{"多条支管计算", rowCount(s) > 1 ? "DeleteSignOnly" : "DeleteAll"}};
                o.asStored = {"用水定额_lpd", "户均人数", "户均当量",    "时变化系数kh",
                              "用水小时_h",   "相同户数", "最优管径_mm", "干管的Ng总和"};
                // U0, αc and U feed the next line of the book: enough digits to redo it.
                o.digits = {{"出流概率", 6}, {"系数ac", 6}, {"U0Ng总和", 6}, {"流量_m3s", 6}};
                return o;
            },
        .view = viewOf,
        .textFields = {"S_用水定额_lpd", "S_户均人数", "S_户均当量", "S_时变化系数kh", "S_用水小时_h", "S_相同户数"},
        .entryFields = rowEntryFields(kRows),
    };
    return def;
}

}  // namespace aq
