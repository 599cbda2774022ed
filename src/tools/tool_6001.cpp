// Flow of a wet sprinkler system's operating area: each group of identical
// sprinklers from its K factor and pressure, their sum as the design flow,
// checked against the design density over the area and the least pressure.
#include "calc/decimal.h"
#include "calc/evaluator.h"
#include "calc/format.h"
#include "calc/units.h"
#include "tools/registry.h"
#include "tools/result_rows.h"
#include "tools/row_list.h"
#include "tools/stored_flow.h"
#include "tools/view.h"

namespace aq {
namespace {

using J = nlohmann::ordered_json;

// The L/s form is the sum's own text; these are converted from it.
constexpr FlowUnit kConvertedUnits[] = {FlowUnit::m3h, FlowUnit::m3s};

J initialState() {
    return J{{"I_危险等级id", 0},           {"S_危险等级", ""},         {"S_喷水强度_lminm2", ""},
             {"S_作用面积_m2", ""},         {"S_最低工作压力_mpa", ""}, {"S_tmp流量系数K", "80"},
             {"S_tmp工作压力_mpa", "0.05"}, {"S_tmp喷头数量", "1"},     {"I_总行数", 0}};
}

J initialResult() {
    return J{{"S_设计流量_ls", ""},         {"S_设计流量_m3h", ""},       {"S_理论流量_ls", ""}, {"S_流量比", ""},
             {"S_平均喷水强度_lminm2", ""}, {"S_最不利喷头压力_mpa", ""}, {"S_喷头总数", ""}};
}

const nlohmann::json& classRows(const ToolSession& s) {
    static const nlohmann::json none = nlohmann::json::array();
    auto it = s.local.find("classes");
    return it == s.local.end() ? none : *it;
}

const nlohmann::json* findClass(const ToolSession& s, const J& id) {
    if (!id.is_number_integer() || id.get<long long>() == 0) return nullptr;
    for (const auto& r : classRows(s))
        if (r.is_array() && !r.empty() && r[0] == id.get<long long>()) return &r;
    return nullptr;
}

std::string cell(const nlohmann::json& row, size_t col) {
    return col < row.size() && row[col].is_string() ? row[col].get<std::string>() : std::string();
}

void onData(ToolSession& s, const nlohmann::json& data) {
    auto it = data.find("datebase_SprinklerBasis");
    if (it != data.end() && it->is_array() && !it->empty()) {
        s.local["classes"] = *it;
    } else {
        s.local["classes"] = nlohmann::json::array();
        s.toast({"出错：获取喷淋设计参数失败！"});
    }
}

void classReaction(ToolSession& s) {
    const nlohmann::json* r = findClass(s, s.state["I_危险等级id"]);
    if (!r) return;
    s.state["S_喷水强度_lminm2"] = cell(*r, 2);
    s.state["S_作用面积_m2"] = cell(*r, 3);
    s.state["S_最低工作压力_mpa"] = cell(*r, 4);
}

void setDefaults(ToolSession& s) {
    const auto& rows = classRows(s);
    long long id = 0;
    if (findClass(s, 2)) id = 2;
    else if (!rows.empty() && rows[0].is_array() && !rows[0].empty() && rows[0][0].is_number_integer())
        id = rows[0][0].get<long long>();
    s.state["I_危险等级id"] = id;
    classReaction(s);
}

void react(ToolSession& s, const std::string& key) {
    if (key == "I_危险等级id") classReaction(s);
}

const RowList kRows{
    .entries = {{"S_tmp流量系数K", "S_流量系数K", "流量系数K"},
                {"S_tmp工作压力_mpa", "S_工作压力_mpa", "工作压力"},
                {"S_tmp喷头数量", "S_喷头数量", "喷头数量"}},
    .computed = {"S_单个喷头流量_lmin", "S_喷头流量小计_lmin", "B_压力满足"},
    .columns = {{"K", "S_流量系数K"},
                {"工作压力(MPa)", "S_工作压力_mpa", false, -1,
                 [](const ToolSession& s, long long n) {
                     J pressure = view::text(rowKey("S_工作压力_mpa", n), text(s.state, rowKey("S_工作压力_mpa", n)));
                     pressure["error"] = s.state.value(rowKey("B_压力满足", n), true) == false;
                     return pressure;
                 }},
                {"数量", "S_喷头数量"},
                {"单个流量(L/min)", "S_单个喷头流量_lmin", true},
                {"小计(L/min)", "S_喷头流量小计_lmin", true}},
    .emptyMessage = "请先添加喷头",
    .bookBlocks = {"喷头列表"},
    .trimmed = true,
    .accept =
        [](ToolSession& s) {
            if (!checkRowEntries(s, kRows)) return false;
            const Decimal count(trim(text(s.state, "S_tmp喷头数量")));
            if (count != roundToPlaces(count, 0, Rounding::Floor)) {
                s.toast({"喷头数量必须是整数"});
                return false;
            }
            return true;
        },
};

bool calculate(ToolSession& s) {
    J& st = s.state;
    if (!requireRows(s, kRows)) return false;
    const long long rows = rowCount(s);
    clearRecord(s.result);
    if (!validateInputs(s.toaster(), {{"喷水强度", st["S_喷水强度_lminm2"]},
                                      {"作用面积", st["S_作用面积_m2"]},
                                      {"最低工作压力", st["S_最低工作压力_mpa"]}}))
        return false;
    const std::string density = trim(text(st, "S_喷水强度_lminm2")), area = trim(text(st, "S_作用面积_m2"));
    const std::string least = trim(text(st, "S_最低工作压力_mpa"));

    std::string sum = "0", total = "0", lowest;
    bool pressuresMet = true;
    for (long long n = 1; n <= rows; ++n) {
        const std::string k = trim(text(st, rowKey("S_流量系数K", n)));
        const std::string p = trim(text(st, rowKey("S_工作压力_mpa", n)));
        const std::string c = trim(text(st, rowKey("S_喷头数量", n)));
        const std::string q = evaluateFormula(k + "*(10*" + p + ")**0.5");
        const std::string sub = evaluateFormula(q + "*" + c);
        st[rowKey("S_单个喷头流量_lmin", n)] = q;
        st[rowKey("S_喷头流量小计_lmin", n)] = sub;
        const bool met = Decimal(p) >= Decimal(least);
        st[rowKey("B_压力满足", n)] = met;
        pressuresMet = pressuresMet && met;
        if (lowest.empty() || Decimal(p) < Decimal(lowest)) lowest = p;
        sum = evaluateFormula(sum + "+" + sub);
        total = evaluateFormula(total + "+" + c);
    }
    st["B_压力满足"] = pressuresMet;
    st["S_喷头流量合计_lmin"] = sum;
    st["S_喷头总数"] = total;
    st["S_最不利喷头压力_mpa"] = lowest;

    const std::string qs = evaluateFormula(sum + "/60");
    const FlowRecord flow = convertFlow("L/s", qs);
    st["S_设计流量_ls"] = qs;
    storeFlow(st, "S_设计流量", flow, kConvertedUnits);
    const std::string ql = evaluateFormula(density + "*" + area + "/60");
    st["S_理论流量_ls"] = ql;
    st["S_平均喷水强度_lminm2"] = evaluateFormula(sum + "/" + area);
    const std::string ratio = evaluateFormula(qs + "/" + ql);
    st["S_流量比"] = ratio;
    const bool flowMet = Decimal(ratio) >= Decimal("1");
    st["B_流量满足"] = flowMet;

    const nlohmann::json* cls = findClass(s, st["I_危险等级id"]);
    st["S_危险等级"] = cls ? cell(*cls, 1) : "自定义";

    std::string note;
    if (!pressuresMet) note = "有喷头工作压力低于最低工作压力" + least + "MPa";
    if (!flowMet)
        note += (note.empty() ? "" : "；") + std::string("设计流量小于喷水强度与作用面积之积，平均喷水强度不足");
    st["S_校核说明"] = note.empty() ? "满足要求" : note;

    formatResults(st, s.result);
    FormatOverrides whole;
    whole.decimalPlaces = 0;
    s.result["S_喷头总数"] = formatNumber(total, whole);
    return true;
}

J viewOf(const ToolSession& s) {
    using namespace view;
    const J& st = s.state;
    J classes = J::array({{0, "自定义"}});
    for (const auto& r : classRows(s)) classes.push_back({r[0], cell(r, 1)});
    const bool fixed = findClass(s, st["I_危险等级id"]) != nullptr;

    J params = J::array();
    params.push_back(row({label("危险等级：", 0), select(s, "I_危险等级id", classes)}));
    params.push_back(row({label("喷水强度：", 0), input(s, "S_喷水强度_lminm2", "", fixed), unit("L/(min·m2)", 2)}));
    params.push_back(row({label("作用面积：", 0), input(s, "S_作用面积_m2", "", fixed), unit("m2", 2)}));
    params.push_back(row({label("最低工作压力：", 0),
                          input(s, "S_最低工作压力_mpa", "一般0.05，货架内置喷头0.10", fixed), unit("MPa", 2)}));
    params.push_back(row({label("流量系数K：", 0), input(s, "S_tmp流量系数K", "常用80、115")}));
    params.push_back(row({label("工作压力：", 0), input(s, "S_tmp工作压力_mpa", ""), unit("MPa", 2)}));
    params.push_back(
        row({label("喷头数量：", 0), input(s, "S_tmp喷头数量", ""), unit("只", 2), button("添 加", "add")}));

    const J table = rowListTable(s, kRows);

    const J results =
        resultRows(s,
                   {{"设计流量Qs：", "S_设计流量_ls", "L/s"},
                    {"设计流量Qs：", "S_设计流量_m3h", "m3/h"},
                    {"强度×面积：", "S_理论流量_ls", "L/s"},
                    {"流量比：", "S_流量比", "", st.value("B_流量满足", true) == false},
                    {"平均喷水强度：", "S_平均喷水强度_lminm2", "L/(min·m2)"},
                    {"最不利喷头压力：", "S_最不利喷头压力_mpa", "MPa", st.value("B_压力满足", true) == false},
                    {"喷头总数：", "S_喷头总数", "只"}},
                   {.label = 0});
    // The line explains the results; it goes when they are cleared.
    const bool shown = !text(s.result, "S_设计流量_ls").empty();
    return J{{"params", params},
             {"tables", J::array({table})},
             {"results", results},
             {"description", {{"key", "S_校核说明"}, {"text", shown ? text(st, "S_校核说明") : ""}}}};
}

}  // namespace

const ToolDef& tool6001() {
    static const ToolDef def{
        .id = 6001,
        .title = "喷头流量及作用面积流量",
        .category = 6,
        .hint = "计算洒水喷头流量、作用面积内设计流量并校核喷水强度",
        .initials = "ptlljzymjll",
        .items = {{"datebase", "SprinklerBasis"}},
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
                o.repeat = rowListRepeats(s, kRows);
                o.special = {{"流量系数K", 0}, {"喷头数量", 0}, {"喷头总数", 0}};
                o.asStored = {"S_喷水强度_lminm2", "S_作用面积_m2", "工作压力_mpa"};
                // A sprinkler's flow enters its subtotal, the subtotals Σq, and Σq the line of Qs.
                o.digits = {{"单个喷头流量_lmin", 6}, {"喷头流量小计_lmin", 6}, {"喷头流量合计_lmin", 6}};
                return o;
            },
        .view = viewOf,
        .textFields = {"S_喷水强度_lminm2", "S_作用面积_m2", "S_最低工作压力_mpa", "S_tmp流量系数K",
                       "S_tmp工作压力_mpa", "S_tmp喷头数量"},
        .entryFields = rowEntryFields(kRows),
    };
    return def;
}

}  // namespace aq
