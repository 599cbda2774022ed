// Public-building design flow by the equivalent method, qg = 0.2·α·√Ng, over
// rows of building uses, with the flush-valve addition, the two bounds and the
// pick of the smallest fitting diameter.
#include "calc/decimal.h"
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

// The panel is tied to the entry field, not to the stored rows, so rows already added keep their
// equivalents.
const EquivalentsPanel kPanel{"管段当量统计", "S_tmp管段当量", true};

// The coefficient is kept as text because it goes unchanged into the entry field and from there
// into formula strings: "2.0" stays "2.0".
struct BuildingUse {
    int value;
    const char* text;
    const char* alpha;
};
// Uses are told apart by their number, not by coefficient: 10 and 11 share "3.0". useHandler and
// the select list in viewOf both read this table, so a new use needs just one entry here.
const BuildingUse kUses[] = {
    {1, "幼儿园、托儿所、养老院", "1.2"},
    {2, "门诊部、诊疗所", "1.4"},
    {3, "办公楼、商场", "1.5"},
    {4, "图书馆", "1.6"},
    {5, "书店", "1.7"},
    {6, "教学楼", "1.8"},
    {7, "医院、疗养院、休养所", "2.0"},
    {8, "酒店式公寓", "2.2"},
    {9, "宿舍(居室内设卫生间)、旅馆、招待所、宾馆", "2.5"},
    {10, "客运站、航站楼、会展中心、公共厕所", "3.0"},
    {11, "部队营房", "3.0"},
};

// The entry fields carry "tmp" in their names and are stored in the rows without it. calculate
// reads those stored names through rowKey, so renaming one means changing both places.
const RowList kRows{
    .entries = {{"S_tmp建筑类型", "S_建筑类型"},
                {"S_tmp建筑系数", "S_建筑系数", "建筑系数"},
                {"S_tmp管段当量", "S_管段当量", "管段当量"},
                {"S_tmp最大卫生器具给水额定流量_ls", "S_最大卫生器具给水额定流量_ls", "最大器具流量"},
                {"B_tmp有大便器延时自闭阀", "B_有大便器延时自闭阀"}},
    .columns = {{"建筑类型", "S_建筑类型"},
                {"建筑系数", "S_建筑系数"},
                {"管段当量", "S_管段当量"},
                {"最大器具流量", "S_最大卫生器具给水额定流量_ls"},
                {"有自闭阀", "B_有大便器延时自闭阀"}},
    .emptyMessage = "请先添加用水点",
    .bookBlocks = {"管段列表"},
};

// The starting coefficient "1.2" belongs to use 1. The use's name is empty until useHandler fills
// it.
J initialState() {
    return J{{"I_总行数", 0},
             {"I_tmp建筑类型id", 1},
             {"S_tmp建筑类型", ""},
             {"S_tmp建筑系数", "1.2"},
             {"S_tmp管段当量", "5.5"},
             {"S_tmp最大卫生器具给水额定流量_ls", "1.2"},
             {"B_tmp有大便器延时自闭阀", true},
             {"B_tmp最大用水时段一致", true},
             {"I_系统类型id", 101},
             {"S_系统类型", ""},
             {"I_管材id", 0},
             {"S_管材", ""}};
}

J initialResult() { return J{{"S_设计秒流量_ls", ""}, {"S_最优管径", ""}, {"S_平均流速_ms", ""}}; }

void onData(ToolSession& s, const nlohmann::json& data) {
    loadPipeRows(s, data, "pipe-supply");
    std::vector<PanelFixture> fixtures;
    if (const nlohmann::json* rows = referenceRows(data, "datebase_UseWaterFlowDL")) {
        for (const auto& r : *rows) {
            // Four cells are needed because the code is in cell 0 and the panel takes cells 1 to
            // 3.
            if (!r.is_array() || r.size() < 4) continue;
            // The delayed self-closing flush valve counts 0.50 here: its own
            // flow is the 1.20 L/s the calculation adds once per segment.
            const bool valve = cellText(r[0]) == "12";
            // The valve's row is recognised by its code, and both of its figures are replaced, so
            // neither value from the reference table reaches the panel.
            fixtures.push_back({cellText(r[1]), valve ? "0.50" : cellText(r[2]), valve ? "0.50" : cellText(r[3])});
        }
    }
    buildEquivalentsPanel(s, kPanel, fixtures);
}

// Sets coefficient and name from the chosen use. Choosing a use replaces a coefficient typed by
// hand.
void useHandler(ToolSession& s) {
    const long long id = s.state["I_tmp建筑类型id"].get<long long>();
    for (const auto& u : kUses) {
        if (u.value != id) continue;
        s.state["S_tmp建筑系数"] = u.alpha;
        s.state["S_tmp建筑类型"] = u.text;
        return;
    }
    // An unknown id clears just the name; the coefficient stays, so a typed one is still usable.
    s.state["S_tmp建筑类型"] = "";
}

// Copies the initial values key by key instead of replacing the state, so keys outside that set,
// such as the totals calculate stores, are not removed here. The material id is then raised from 0
// to 1, and useHandler runs last because it reads the use id the loop has just set.
void setDefaults(ToolSession& s) {
    const J init = initialState();
    for (const auto& [k, v] : init.items()) s.state[k] = v;
    s.state["I_管材id"] = 1;
    useHandler(s);
}

void react(ToolSession& s, const std::string& key) {
    if (key == "I_tmp建筑类型id") useHandler(s);
}

// Gathers three things over the rows: the largest fixture flow, the equivalents with their
// weighted coefficient, and whether there is a flush valve. The segment is then sized once from
// these totals, not row by row.
bool calculate(ToolSession& s) {
    J& st = s.state;
    if (!requireRows(s, kRows)) return false;
    const long long rows = rowCount(s);
    clearRecord(s.result);

    std::string qmax = "0", sumAlphaNg = "0", sumNg = "0";
    bool valve = false;
    for (long long n = 1; n <= rows; ++n) {
        const std::string flow = text(st, rowKey("S_最大卫生器具给水额定流量_ls", n));
        const std::string ng = text(st, rowKey("S_管段当量", n));
        // Compared as numbers, since as text "10" would sort before "9". An equal flow does not
        // replace the earlier one.
        if (Decimal(qmax) < Decimal(flow)) qmax = flow;
        sumNg = evaluateFormula(sumNg + "+" + ng);
        // Weights a row's coefficient by its equivalents. Rows of 20 at 1.5 and 30 at 2.5 give 30
        // + 75 = 105 over 50, so the mean below is 2.1 and not 2.0.
        sumAlphaNg = evaluateFormula(sumAlphaNg + "+" + ng + "*" + text(st, rowKey("S_建筑系数", n)));
        // The type is tested first because a missing flag reads as null here, which counts as no
        // valve. The reference is used up before the next write to the state: ordered_json keeps
        // its members in a vector, and inserting a key can move them.
        const J& flag = st[rowKey("B_有大便器延时自闭阀", n)];
        // One row with a valve is enough, and further ones change nothing.
        if (flag.is_boolean() && flag.get<bool>()) valve = true;
    }
    const std::string alpha = evaluateFormula(sumAlphaNg + "/" + sumNg);
    // The valve goes in as a yes or no, not as a count. For the mean of 2.1 and 50 equivalents
    // above, the basic formula gives 0.2·2.1·√50, about 2.97 L/s, before bounds and valve.
    const EquivalentFlow ef = equivalentFlow(alpha, sumNg, qmax, valve);
    st["S_建筑系数和当量乘积累计"] = sumAlphaNg;
    st["S_最大卫生器具给水额定流量_ls"] = qmax;
    st["S_全部给水当量累计"] = sumNg;
    st["S_加权平均建筑系数"] = alpha;
    st["S_给水额定流量累计_ls"] = ef.rated;
    // This key is for the whole segment and differs from the row flags, which have 延时 in their
    // name. bookOptions reads this one.
    st["B_有大便器自闭阀"] = valve;

    FlowRecord flow = convertFlow("L/s", ef.q);
    st["S_设计秒流量初算1_ls"] = ef.q1;
    st["S_设计秒流量初算2_ls"] = ef.q2;
    storeFlow(st, "S_设计秒流量", flow);

    // The totals and the flow are already in the state at this point; a failed pick withholds only
    // the displayed flow.
    if (!pickSupplyDiameter(s, flow.S_m3s)) return false;
    s.result["S_设计秒流量_ls"] = formatNumber(flow.S_ls);
    return true;
}

bool act(ToolSession& s, const std::string& name, const std::vector<std::string>& args) {
    return rowListAction(s, kRows, name, args) || equivalentsPanelAction(s, kPanel, name, args);
}

J viewOf(const ToolSession& s) {
    using namespace view;
    J uses = J::array();
    // A pair that starts with a number becomes a two-element array of id and caption, which is the
    // shape the select list gets.
    for (const auto& u : kUses) uses.push_back({u.value, u.text});

    J params = J::array();
    params.push_back(row({label("建筑类型：", 0), select(s, "I_tmp建筑类型id", uses)}));
    params.push_back(row({label("建筑系数：", 0), input(s, "S_tmp建筑系数", "")}));
    J equivalents = input(s, "S_tmp管段当量", "");
    equivalents["suffixAction"] = "panel";
    params.push_back(row({label("管段当量：", 0), equivalents}));
    params.push_back(
        row({label("最大器具流量：", 0), input(s, "S_tmp最大卫生器具给水额定流量_ls", ""), unit("L/s", 2)}));
    // Shown ticked but disabled: the condition is stated to the user, not offered as a choice, and
    // calculate does not read it.
    J same = check(s, "B_tmp最大用水时段一致", "最大用水时段一致");
    same["disabled"] = true;
    params.push_back(row({check(s, "B_tmp有大便器延时自闭阀", "有大便器延时自闭阀"), same}));
    params.push_back(row({button("添 加", "add")}));

    const J table = rowListTable(s, kRows);

    J system = optionsOf({supplySystemTypes()[0], supplySystemTypes()[1]});
    J pipe = J::array();
    pipe.push_back(row({label("系统类型：", 0), select(s, "I_系统类型id", system)}));
    pipe.push_back(row({label("给水管材：", 0), select(s, "I_管材id", materialOptions(s))}));

    const J results = resultRows(
        s,
        {{"设计秒流量：", "S_设计秒流量_ls", "L/s"}, {"最优管径：", "S_最优管径"}, {"流速：", "S_平均流速_ms", "m/s"}});

    // The pipe choices are kept apart from the row entry fields because they hold for the whole
    // segment.
    J out{{"params", params}, {"tables", J::array({table})}, {"paramsAfter", pipe}, {"results", results}};
    J panel = equivalentsPanelView(s, kPanel);
    if (!panel.is_null()) out["panel"] = panel;
    return out;
}

}  // namespace

const ToolDef& tool1005() {
    static const ToolDef def{
        .id = 1005,
        .title = "公建给水(当量法)",
        .category = 1,
        .hint = "采用当量法计算公共建筑的给水设计秒流量",
        .initials = "gjgsdlf",
        .items = {{"datebase", "pipe"}, {"datebase", "UseWaterFlowDL"}},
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
                // The state is const here, so operator[] cannot create a missing key. Since
                // initialState has no such key, calculate must have stored it before the book
                // options are asked for.
                const J& flag = s.state["B_有大便器自闭阀"];
                const bool valve = flag.is_boolean() && flag.get<bool>();
                BookOptions o;
                o.repeat = rowListRepeats(s, kRows);
                // The two blocks exclude each other: whichever way the flag stands, one is deleted
                // whole and the other keeps its text.
                o.remove = {{"有大便器自闭冲洗阀", valve ? "DeleteSignOnly" : "DeleteAll"},
                            {"没有大便器自闭冲洗阀", valve ? "DeleteAll" : "DeleteSignOnly"}};
                // Listed diameters are sizes, not measurements: DN32, not DN32.00.
                o.special = {{"管径_mm", 0}};
                o.asStored = {"S_建筑系数", "S_管段当量", "S_最大卫生器具给水额定流量_ls", "全部给水当量累计"};
                o.digits = {{"加权平均建筑系数", 6}, {"流量_m3s", 6}};
                return o;
            },
        .view = viewOf,
        .textFields = {"S_tmp建筑系数", "S_tmp管段当量", "S_tmp最大卫生器具给水额定流量_ls"},
        .entryFields = rowEntryFields(kRows),
    };
    return def;
}

}  // namespace aq
