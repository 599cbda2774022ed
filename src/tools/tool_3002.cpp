// Domestic drainage design flow by the equivalent method, qp = 0.12·α·√Np +
// qmax capped by 0.33·Np, then the horizontal pipe that carries it and the
// stack of the chosen type.
#include "calc/decimal.h"
#include "calc/evaluator.h"
#include "calc/format.h"
#include "calc/pipes.h"
#include "calc/units.h"
#include "tools/drainage_pick.h"
#include "tools/equivalents_panel.h"
#include "tools/pipe_form.h"
#include "tools/registry.h"
#include "tools/stored_flow.h"
#include "tools/view.h"

namespace aq {
namespace {

using J = nlohmann::ordered_json;

// One description shared by onData, viewOf and the panel actions, so they all work on the same sum
// and the same toilet flag in the state.
const EquivalentsPanel kPanel{"当量统计", "S_管段当量", false, "B_管段有大便器", "排水配件名称"};

// value is the id kept in the state, text the radio caption that calculate also stores, alpha the
// coefficient filled in on selection and hint the range shown beside it.
struct BuildingUse {
    int value;
    const char* text;
    const char* alpha;
    const char* hint;
};
// Where a range applies, its lower end is filled in: the second use starts at 2.0 and the hint
// shows 2.0~2.5.
const BuildingUse kUses[] = {
    {1, "住宅、宿舍（居室内设卫生间）、宾馆、酒店式公寓、医院、疗养院、幼儿园、养老院的卫生间 α=1.5", "1.5", "1.5"},
    {2,
     "旅馆、办公楼、商场、图书馆、书店、客运中心、航站楼、会展中心、中小学教学楼、食堂或营业餐厅等其他公共建筑的盥洗室和厕所间 α=2.0~2.5",
     "2.0", "2.0~2.5"},
};

// Also the source of setDefaults, which copies each of these values back into the state.
J initialState() {
    return J{{"I_建筑物用途id", 1},
             {"S_建筑物用途", ""},
             {"S_建筑α值", ""},
             {"S_管段当量", "5.5"},
             {"S_最大卫生器具排水额定流量_ls", "1.5"},
             {"I_管材id", -1},
             {"S_管材", ""},
             {"S_坡度_千分之", "26"},
             {"S_充满度", "0.5"},
             {"I_立管类型id", 2},
             {"S_立管形式", ""},
             {"B_管段有大便器", false}};
}

// Loads the pipes, then turns the fixture table into panel entries. The panel is built even when
// that table is missing, with an empty list, so the sum can still be typed.
void onData(ToolSession& s, const nlohmann::json& data) {
    loadPipeRows(s, data, "pipe-drainage");
    std::vector<PanelFixture> fixtures;
    const nlohmann::json* rows = referenceRows(data, "datebase_DrainageWaterFlowDL");
    if (rows) {
        for (const auto& r : *rows) {
            // Cell 3 is read below, so shorter rows are skipped.
            if (!r.is_array() || r.size() < 4) continue;
            std::string equivalent = cellText(r[3]);
            try {
                // The assignment happens only if formatting succeeds; when it throws, the variable
                // still holds the delivered text.
                equivalent = formatNumber(equivalent, {2, 0, true});
            } catch (const std::exception&) {
                // Shown as delivered; "确 定" names the fixture whose value is unusable.
            }
            fixtures.push_back({cellText(r[1]), equivalent, equivalent});
        }
    } else {
        s.toast({"出错：获取管道数据失败！"});
    }
    buildEquivalentsPanel(s, kPanel, fixtures);
}

// Replaces the coefficient and its hint together, overwriting a typed value. An id outside the
// table changes neither.
void useReaction(ToolSession& s) {
    const long long id = s.state["I_建筑物用途id"].get<long long>();
    for (const auto& u : kUses) {
        if (u.value != id) continue;
        s.state["S_建筑α值"] = u.alpha;
        s.state["S_建筑α值hint"] = u.hint;
        return;
    }
}

// useReaction runs last because it reads the use id just reset to 1, which fills in a coefficient
// of 1.5 over the blank from initialState.
void setDefaults(ToolSession& s) {
    const J init = initialState();
    for (const auto& [k, v] : init.items()) s.state[k] = v;
    s.state["I_管材id"] = 77;
    s.state["S_立管类型"] = "";
    useReaction(s);
}

// Clearing the flag here means that after a typed sum only the largest fixture flow can mark the
// pipe as serving a toilet in calculate.
void react(ToolSession& s, const std::string& key) {
    if (key == "I_建筑物用途id") useReaction(s);
    // A typed sum no longer tells which fixtures the panel counted.
    if (key == "S_管段当量") s.state["B_管段有大便器"] = false;
}

// Finds the design flow first and stores it, then passes the session on for the choice of pipe and
// stack, which depends on that flow.
bool calculate(ToolSession& s) {
    J& st = s.state;
    clearRecord(s.result);
    if (!validateInputs(s.toaster(), {{"建筑α值", st["S_建筑α值"]},
                                      {"管段当量", st["S_管段当量"]},
                                      {"最大器具流量", st["S_最大卫生器具排水额定流量_ls"]},
                                      {"横管坡度", st["S_坡度_千分之"]},
                                      {"充满度", st["S_充满度"]}}))
        return false;
    // Must follow validateInputs, since the Decimal constructor is given the text without a parse
    // check here.
    const std::string fill = text(st, "S_充满度");
    if (Decimal(fill) <= Decimal() || Decimal(fill) > Decimal("1")) {
        s.toast({"排水管道充满度取值应大于0且小于等于1"});
        return false;
    }

    // The chosen texts, for the calculation book.
    st["S_建筑物用途"] = "";
    for (const auto& u : kUses)
        if (st["I_建筑物用途id"] == u.value) st["S_建筑物用途"] = u.text;
    // The stack type is kept as text beside its id, and it is set before the pipe and stack are
    // picked.
    st["S_立管类型"] = textOf(stackTypes(), st["I_立管类型id"].get<long long>());

    const std::string np = text(st, "S_管段当量");
    // Upper limit from the accumulated rated flow: 5.5 equivalents give 1.815 L/s.
    const std::string rated = evaluateFormula(np + "*0.33");
    // With α 1.5, 5.5 equivalents and a largest fixture of 1.5 L/s this is 0.18 * 2.345 + 1.5,
    // about 1.922. The limit of 1.815 is lower, so it becomes the design flow.
    const std::string formula = evaluateFormula("0.12*" + text(st, "S_建筑α值") + "*(" + np + "**0.5)+" +
                                                text(st, "S_最大卫生器具排水额定流量_ls"));
    // The accumulated flow caps first; the largest fixture's own flow is the floor.
    std::string q = Decimal(rated) < Decimal(formula) ? rated : formula;
    const std::string qmax = text(st, "S_最大卫生器具排水额定流量_ls");
    // The floor matters for small sums: 3 equivalents with a 1.5 L/s fixture are capped at 0.99
    // and then raised back to 1.5. Applying the cap after the floor would lose this.
    if (Decimal(q) < Decimal(qmax)) q = qmax;

    FlowRecord flow = convertFlow("L/s", q);
    storeFlow(st, "S_设计秒流量", flow, kDrainageFlowUnits);
    // Both candidates are kept beside the chosen flow, so it stays visible which of them governed.
    st["S_设计秒流量初算_ls"] = formula;
    st["S_排水额定流量累计_ls"] = rated;
    s.result["S_设计秒流量_ls"] = formatNumber(flow.S_ls);
    // This form has no control for the choice, so it is set on each calculation, before the pipe
    // is picked.
    st["B_按内径计算"] = true;

    // No other fixture of the drainage table drains 1.2 L/s or more.
    const auto counted = st.find("B_管段有大便器");
    // Either sign is enough: the default 1.5 L/s qualifies by itself, while with 1.0 the panel's
    // flag decides. A missing or non-boolean flag counts as no toilet.
    const bool closet =
        Decimal(qmax) >= Decimal("1.2") || (counted != st.end() && counted->is_boolean() && counted->get<bool>());
    // The outcome of the pick is the outcome of the calculation; the design flow has already been
    // stored by then.
    return pickDrainagePipeAndStack(s, closet);
}

// Draws the form from the state alone. The radio captions come from kUses, so a use added there
// appears here and in useReaction without further changes.
J viewOf(const ToolSession& s) {
    using namespace view;
    const J& st = s.state;
    J uses = J::array();
    for (const auto& u : kUses) uses.push_back({u.value, u.text});

    J params = J::array();
    params.push_back(row({radio(s, "I_建筑物用途id", uses)}));
    params.push_back(row({label("建筑α值：", 0), input(s, "S_建筑α值", text(st, "S_建筑α值hint"))}));
    J equivalents = input(s, "S_管段当量", "");
    // Gives the sum field its own button, whose action name opens the way to the fixture panel.
    equivalents["suffixAction"] = "panel";
    params.push_back(row({label("管段当量：", 0), equivalents}));
    params.push_back(row({label("最大器具流量：", 0), input(s, "S_最大卫生器具排水额定流量_ls", ""), unit("L/s", 2)}));
    params.push_back(row({label("横管材质：", 0), select(s, "I_管材id", materialOptions(s))}));
    params.push_back(row({label("横管坡度(‰)：", 0), input(s, "S_坡度_千分之", "")}));
    params.push_back(row({label("充满度(0~1)：", 0), input(s, "S_充满度", "0~1")}));
    params.push_back(row({label("立管类型：", 0), select(s, "I_立管类型id", optionsOf(stackTypes()))}));

    J results = J::array();
    results.push_back(row({label("设计秒流量：", 3), result(s, "S_设计秒流量_ls"), unit("L/s", 2)}));
    results.push_back(row({label("横管管径：", 3), result(s, "S_横管管径"), label(" 排水能力：", 4),
                           result(s, "S_横管排水能力_ls"), unit("L/s", 2)}));
    results.push_back(row({label("立管管径：", 3), result(s, "S_立管管径"), label(" 排水能力：", 4),
                           result(s, "S_立管排水能力_ls"), unit("L/s", 2)}));

    J out{{"params", params}, {"results", results}, {"description", drainageNote(s)}};
    J panel = equivalentsPanelView(s, kPanel);
    // The panel key is added only when there is a panel to show, so its absence from the output
    // means none.
    if (!panel.is_null()) out["panel"] = panel;
    return out;
}

}  // namespace

// Built once on the first call. The result record comes from the shared drainage helper instead of
// a local function, in step with the pick that calculate ends with.
const ToolDef& tool3002() {
    static const ToolDef def{
        .id = 3002,
        .title = "生活排水(当量法)",
        .category = 3,
        .hint = "采用当量法计算生活排水设计秒流量",
        .initials = "shpsdlf",
        .items = {{"datebase", "pipe"}, {"datebase", "DrainageWaterFlowDL"}},
        .initialState = initialState,
        .initialResult = drainageResultRecord,
        .onData = onData,
        .setDefaults = setDefaults,
        .calculate = calculate,
        .react = react,
        .act = [](ToolSession& s, const std::string& name,
                  const std::vector<std::string>& args) { return equivalentsPanelAction(s, kPanel, name, args); },
        // Listed diameters are sizes, not measurements: De75, not De75.00.
        .bookOptions =
            [](const ToolSession& s) {
                BookOptions o;
                o.special = {{"管径_mm", 0}};
                o.asStored = {"建筑α值", "S_管段当量", "最大卫生器具排水额定流量_ls", "坡度_千分之", "充满度"};
                // The minimum-diameter block of the book depends on whether an explanation is in
                // the state: an empty one selects DeleteAll, any other text DeleteSignOnly.
                o.remove = {
                    {"大便器最小管径", text(s.state, "S_最小管径说明").empty() ? "DeleteAll" : "DeleteSignOnly"}};
                return o;
            },
        .view = viewOf,
        .textFields = {"S_建筑α值", "S_管段当量", "S_最大卫生器具排水额定流量_ls", "S_坡度_千分之", "S_充满度"},
    };
    return def;
}

}  // namespace aq
