// Residential design flow by the outflow-probability method, with the
// fixture-equivalents panel and the pick of the smallest fitting diameter.
#include <cstdlib>

#include "calc/decimal.h"
#include "calc/errors.h"
#include "calc/evaluator.h"
#include "calc/format.h"
#include "calc/interpolate.h"
#include "calc/pipes.h"
#include "calc/units.h"
#include "tools/pipe_form.h"
#include "tools/registry.h"
#include "tools/view.h"

namespace aq {
namespace {

using J = nlohmann::ordered_json;

const std::vector<ListOption>& residentialTypes() {
    static const std::vector<ListOption> list{
        {1, "普通住宅(热水器)"}, {2, "普通住宅(集中热水或家用热水机组)"}, {3, "别墅(家用热水机组)"}};
    return list;
}

// The six inputs copied into every branch row, with their labels.
struct RowField { const char* key; const char* label; const char* column; };
const RowField kRowFields[] = {
    {"S_用水定额_lpd", "用水定额", "用水定额"}, {"S_户均人数", "户均人数", "户均人数"},
    {"S_户均当量", "户均当量", "户均当量"},     {"S_时变化系数kh", "时变化系数", "Kh"},
    {"S_用水小时_h", "用水小时", "用水小时"},   {"S_相同户数", "相同户数", "户数"}};
const char* kRowU0 = "S_支管平均出流概率U0_百分之";

J initialState() {
    return J{{"I_总行数", 0},         {"I_住宅类型id", 1},      {"S_住宅类型", ""},     {"S_用水定额_lpd", ""},
             {"S_用水定额hint", ""},  {"S_户均人数", ""},       {"S_户均当量", ""},     {"S_时变化系数kh", ""},
             {"S_时变化系数hint", ""}, {"S_用水小时_h", ""},     {"S_相同户数", ""},     {"I_管材id", -1},
             {"S_管材", ""},          {"I_系统类型id", 101},    {"S_系统类型", ""}};
}

J initialResult() { return J{{"S_流量_ls", ""}, {"S_最优管径", ""}, {"S_平均流速_ms", ""}}; }

const nlohmann::json* tableRows(const nlohmann::json& data, const char* key) {
    auto it = data.find(key);
    if (it == data.end() || !it->is_array() || it->empty()) return nullptr;
    return &*it;
}

std::string afterLastTilde(const std::string& t) {
    auto p = t.rfind('~');
    if (p == std::string::npos) return t;
    std::string tail = t.substr(p + 1);
    auto b = tail.find_first_not_of(" \t");
    auto e = tail.find_last_not_of(" \t");
    return b == std::string::npos ? std::string() : tail.substr(b, e - b + 1);
}

std::string beforeFirstTilde(const std::string& t) { return t.substr(0, t.find('~')); }

void refreshShownEquivalents(ToolSession& s) {
    bool single = s.local["panel"]["single"].get<bool>();
    for (auto& item : s.local["panel"]["items"])
        item["FDLShow"] = afterLastTilde(item[single ? "FDL2" : "FDL1"].get<std::string>());
}

void onData(ToolSession& s, const nlohmann::json& data) {
    loadPipeRows(s, data, "pipe-supply");

    s.local["norms"] = nlohmann::json::array();
    if (const nlohmann::json* rows = tableRows(data, "datebase_ResidentialWaterStandard")) s.local["norms"] = *rows;
    else s.toast({"出错：获取住宅生活用水定额及小时变化系数失败！"});

    s.local["panel"] = {{"open", false}, {"items", nlohmann::json::array()}, {"segments", "1"}, {"single", false}};
    if (const nlohmann::json* rows = tableRows(data, "datebase_UseWaterFlowDL")) {
        for (const auto& r : *rows) {
            if (!r.is_array() || r.size() < 4) continue;
            s.local["panel"]["items"].push_back(
                {{"FName", cellText(r[1])}, {"FDL1", cellText(r[2])}, {"FDL2", cellText(r[3])}, {"FNum", "0"}, {"FDLShow", ""}});
        }
        refreshShownEquivalents(s);
    }

    s.local["u0ac"] = nlohmann::json::array();
    if (const nlohmann::json* rows = tableRows(data, "datebase_U0_ac")) {
        for (const auto& r : *rows)
            if (r.is_array() && r.size() >= 3) s.local["u0ac"].push_back({cellText(r[1]), cellText(r[2])});
    } else {
        s.toast({"出错：获取Uo～αc值对应表失败！"});
    }
}

void typeHandler(ToolSession& s) {
    const std::string id = std::to_string(s.state["I_住宅类型id"].get<long long>());
    for (const auto& r : s.local["norms"]) {
        if (!r.is_array() || r.size() < 6 || cellText(r[0]) != id) continue;
        const std::string day = cellText(r[3]), kh = cellText(r[5]);
        s.state["S_用水定额hint"] = day;
        s.state["S_时变化系数hint"] = kh;
        s.state["S_用水定额_lpd"] = beforeFirstTilde(day);
        s.state["S_时变化系数kh"] = beforeFirstTilde(kh);
        s.state["S_住宅类型"] = cellText(r[1]);
        return;
    }
}

void restore(ToolSession& s, const J& saved) {
    for (const auto& [k, v] : saved.items()) s.state[k] = v;
}

void setDefaults(ToolSession& s) {
    s.state["I_总行数"] = 0;
    s.state["I_住宅类型id"] = 1;
    s.state["S_户均人数"] = "3.5";
    s.state["S_户均当量"] = "4";
    s.state["S_用水小时_h"] = "24";
    s.state["S_相同户数"] = "1";
    s.state["I_系统类型id"] = 101;
    if (!s.local["materials"].empty()) s.state["I_管材id"] = firstPipeId(s);
    typeHandler(s);
}

long long rowCount(const ToolSession& s) { return s.state["I_总行数"].get<long long>(); }

std::string rowKey(const char* key, long long n) { return std::string(key) + std::to_string(n); }

bool calculate(ToolSession& s) {
    J& st = s.state;
    const long long rows = rowCount(s);
    if (rows == 0) {
        s.toast({"请先添加用水点"});
        return false;
    }
    clearRecord(s.result);

    std::string sumU0Ng = "0", sumNg = "0";
    for (long long n = 1; n <= rows; ++n) {
        auto v = [&](const char* key) { return text(st, rowKey(key, n)); };
        const std::string ng = v("S_户均当量"), h = v("S_相同户数");
        std::string u0 = evaluateFormula("100*" + v("S_用水定额_lpd") + "*" + v("S_户均人数") + "*" + v("S_时变化系数kh") +
                                         "/(0.2*" + ng + "*" + v("S_用水小时_h") + "*3600)");
        st[rowKey(kRowU0, n)] = u0;
        sumU0Ng = evaluateFormula(sumU0Ng + "+" + u0 + "*" + ng + "*" + h);
        sumNg = evaluateFormula(sumNg + "+" + ng + "*" + h);
    }
    const std::string meanU0 = evaluateFormula(sumU0Ng + "/" + sumNg);
    st["S_干管的U0Ng总和"] = sumU0Ng;
    st["S_干管的Ng总和"] = sumNg;
    st["S_干管平均出流概率U0_百分之"] = meanU0;

    std::vector<InterpPoint> points;
    for (const auto& p : s.local.value("u0ac", nlohmann::json::array())) points.push_back({p[0].get<std::string>(), p[1].get<std::string>()});
    InterpResult ac = interpolateLinear(points, meanU0);
    if (!ac.error.empty()) {
        s.toast({ac.error});
        return false;
    }
    st["S_对应于Uo的系数ac"] = ac.Y;

    if (std::strtod(sumNg.c_str(), nullptr) < 1) {
        s.toast({"出错：卫生器具当量总数不应小于1！"});
        return false;
    }
    const std::string u =
        evaluateFormula("100*(1+" + ac.Y + "*(" + sumNg + "-1)**0.49)/" + sumNg + "**0.5");
    st["S_同时出流概率U_百分之"] = u;

    FlowRecord flow = convertFlow("L/s", evaluateFormula("0.2*" + u + "/100*" + sumNg));
    st["S_流量_ls"] = flow.S_ls;
    st["S_流量_lm"] = flow.S_lm;
    st["S_流量_m3s"] = flow.S_m3s;
    st["S_流量_m3h"] = flow.S_m3h;

    const nlohmann::json* row = findPipeRow(s, st["I_管材id"].get<long long>());
    if (!row) throw CalcError("所选管材已不在管道数据中");
    st["S_管径符号"] = cellText((*row)[3]);
    st["S_管材"] = cellText((*row)[1]);

    auto pick = pickOptimalDiameter(*row, static_cast<int>(st["I_系统类型id"].get<long long>()), flow.S_m3s, true);
    if (!pick.error.empty()) {
        s.toast({pick.error});
        return false;
    }
    st["S_最优管径_mm"] = pick.diameter;
    st["S_最优流速_ms"] = pick.velocity;
    st["B_按内径计算"] = true;

    s.result["S_流量_ls"] = formatNumber(flow.S_ls);
    s.result["S_最优管径"] = text(st, "S_管径符号") + pick.diameter;
    s.result["S_平均流速_ms"] = formatNumber(pick.velocity);
    return true;
}

bool addRow(ToolSession& s) {
    std::vector<Field> fields;
    for (const auto& f : kRowFields) fields.push_back({f.label, s.state[f.key]});
    if (!validateInputs(s.toaster(), fields)) return true;
    const long long n = rowCount(s) + 1;
    s.state["I_总行数"] = n;
    for (const auto& f : kRowFields) s.state[rowKey(f.key, n)] = s.state[f.key];
    s.toast({"添加成功"});
    return true;
}

bool deleteRow(ToolSession& s, long long k) {
    const long long rows = rowCount(s);
    if (k < 1 || k > rows) throw std::invalid_argument("no branch row " + std::to_string(k));
    std::vector<const char*> keys;
    for (const auto& f : kRowFields) keys.push_back(f.key);
    keys.push_back(kRowU0);
    for (const char* key : keys) {
        for (long long n = k; n < rows; ++n) {
            auto next = s.state.find(rowKey(key, n + 1));
            if (next != s.state.end()) s.state[rowKey(key, n)] = *next;
            else s.state.erase(rowKey(key, n));
        }
        s.state.erase(rowKey(key, rows));
    }
    s.state["I_总行数"] = rows - 1;
    s.computed = false;
    s.toast({"删除成功"});
    return true;
}

bool confirmPanel(ToolSession& s) {
    nlohmann::json& panel = s.local["panel"];
    std::vector<Field> fields;
    for (const auto& item : panel["items"]) {
        const std::string quoted = "\"" + item["FName"].get<std::string>() + "\"";
        fields.push_back({quoted + "当量", item["FDLShow"]});
        fields.push_back({quoted + "数量", item["FNum"]});
    }
    if (!validateInputs(s.toaster(), fields, false)) return true;
    // An unusable segment count must not reach the form.
    if (!validateInputs(s.toaster(), {{"相同管段数", panel["segments"]}})) return true;
    try {
        std::string sum;
        for (const auto& item : panel["items"])
            sum += (sum.empty() ? "" : "+") + item["FNum"].get<std::string>() + "*" + item["FDLShow"].get<std::string>();
        if (sum.empty()) sum = "0";
        const std::string total = evaluateFormula(sum);
        const std::string product = evaluateFormula(total + "*" + panel["segments"].get<std::string>());
        if (!Decimal(product).isZero()) s.state["S_户均当量"] = formatNumber(product);
    } catch (const std::exception& e) {
        s.toast({std::string("出错：") + e.what()});
        return true;
    }
    panel["open"] = false;
    return true;
}

std::string numberText(const std::string& t) {
    std::string out;
    for (char c : t)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') out += c;
    return out;
}

bool act(ToolSession& s, const std::string& name, const std::vector<std::string>& args) {
    nlohmann::json& panel = s.local["panel"];
    auto need = [&](size_t n) {
        if (args.size() != n) throw std::invalid_argument(name + " takes " + std::to_string(n) + " argument(s)");
    };
    if (name == "add") return need(0), addRow(s);
    if (name == "delete") return need(1), deleteRow(s, std::stoll(args[0]));
    if (name == "panel") return need(0), panel["open"] = true, true;
    if (name == "panel-close") return need(0), panel["open"] = false, true;
    if (name == "panel-clear") {
        need(0);
        for (auto& item : panel["items"]) item["FNum"] = "0";
        return true;
    }
    if (name == "panel-confirm") return need(0), confirmPanel(s);
    if (name == "panel-single") {
        need(1);
        if (args[0] != "true" && args[0] != "false") throw std::invalid_argument("panel-single takes true or false");
        panel["single"] = args[0] == "true";
        refreshShownEquivalents(s);
        return true;
    }
    if (name == "panel-segments") return need(1), panel["segments"] = numberText(args[0]), true;
    if (name == "panel-set") {
        // panel-set INDEX FIELD=VALUE, INDEX from 0 in list order.
        need(2);
        const size_t index = std::stoul(args[0]);
        const auto eq = args[1].find('=');
        const std::string field = args[1].substr(0, eq);
        if (index >= panel["items"].size() || eq == std::string::npos || (field != "FNum" && field != "FDLShow"))
            throw std::invalid_argument("panel-set INDEX FNum=VALUE|FDLShow=VALUE");
        panel["items"][index][field] = numberText(args[1].substr(eq + 1));
        return true;
    }
    return false;
}

void react(ToolSession& s, const std::string& key) {
    if (key == "I_住宅类型id") typeHandler(s);
}

J view(const ToolSession& s) {
    using namespace view;
    const J& st = s.state;
    J params = J::array();
    params.push_back(row({label("住宅类型：", 0), select(s, "I_住宅类型id", optionsOf(residentialTypes()))}));
    params.push_back(row({label("用水定额：", 0), input(s, "S_用水定额_lpd", text(st, "S_用水定额hint")), unit("L/人·d", 2)}));
    params.push_back(row({label("户均人数：", 0), input(s, "S_户均人数", ""), unit("人", 2)}));
    J eq = input(s, "S_户均当量", "");
    eq["suffixAction"] = "panel";
    params.push_back(row({label("户均当量：", 0), eq, unit("当量", 2)}));
    params.push_back(row({label("时变化系数：", 0), input(s, "S_时变化系数kh", text(st, "S_时变化系数hint"))}));
    params.push_back(row({label("用水小时：", 0), input(s, "S_用水小时_h", ""), unit("h", 2)}));
    params.push_back(row({label("相同户数：", 0), input(s, "S_相同户数", ""), unit("户", 2)}));
    params.push_back(row({button("添 加", "add")}));
    params.push_back(row({label("给水管材：", 0), select(s, "I_管材id", materialOptions(s))}));
    params.push_back(row({label("系统类型：", 0),
                          select(s, "I_系统类型id", optionsOf({supplySystemTypes()[0], supplySystemTypes()[1]}))}));

    J table{{"kind", "table"},
            {"columns", {"用水定额", "Kh", "用水小时", "户均当量", "户均人数", "户数", "操作"}},
            {"rows", J::array()}};
    const char* order[] = {"S_用水定额_lpd", "S_时变化系数kh", "S_用水小时_h", "S_户均当量", "S_户均人数", "S_相同户数"};
    for (long long n = 1; n <= rowCount(s); ++n) {
        J cells = J::array();
        for (const char* k : order) cells.push_back(view::text(rowKey(k, n), text(st, rowKey(k, n))));
        cells.push_back(link("删除", "delete " + std::to_string(n)));
        table["rows"].push_back(row(cells));
    }

    J results = J::array();
    results.push_back(row({label("设计秒流量：", 3), result(s, "S_流量_ls"), unit("L/s", 2)}));
    results.push_back(row({label("最优管径：", 3), result(s, "S_最优管径")}));
    results.push_back(row({label("流速：", 3), result(s, "S_平均流速_ms"), unit("m/s", 2)}));

    J out{{"params", params}, {"tables", J::array({table})}, {"results", results}};
    const nlohmann::json panel = s.local.value("panel", nlohmann::json::object());
    if (panel.value("open", false)) {
        J prow = J::array();
        for (size_t i = 0; i < panel["items"].size(); ++i) {
            const auto& item = panel["items"][i];
            const std::string n = std::to_string(i);
            prow.push_back(row({view::text("FName" + n, item["FName"].get<std::string>()),
                                {{"kind", "input"}, {"key", "FDLShow" + n}, {"value", item["FDLShow"]},
                                 {"action", "panel-set " + n + " FDLShow="}},
                                {{"kind", "input"}, {"key", "FNum" + n}, {"value", item["FNum"]},
                                 {"action", "panel-set " + n + " FNum="}}}));
        }
        out["panel"] = {{"kind", "sub"},
                        {"title", "户均当量统计"},
                        {"columns", {"给水配件名称", "当量", "数量"}},
                        {"rows", prow},
                        {"fields",
                         J::array({{{"kind", "input"}, {"key", "相同管段数"}, {"label", "相同管段数："},
                                    {"value", panel["segments"]}, {"action", "panel-segments "}},
                                   {{"kind", "check"}, {"key", "单算热水或冷水"}, {"text", "单算热水或冷水"},
                                    {"value", panel["single"]}, {"action", "panel-single "}}})},
                        {"buttons", J::array({{{"text", "清 零"}, {"action", "panel-clear"}},
                                              {{"text", "确 定"}, {"action", "panel-confirm"}}})}};
    }
    return out;
}

ToolDef make() {
    ToolDef d;
    d.id = 1004;
    d.title = "住宅给水设计秒流量";
    d.items = {{"datebase", "pipe"}, {"datebase", "ResidentialWaterStandard"}, {"datebase", "UseWaterFlowDL"},
               {"datebase", "U0_ac"}};
    d.initialState = initialState;
    d.initialResult = initialResult;
    d.onData = onData;
    d.restore = restore;
    d.setDefaults = setDefaults;
    d.calcOnOpen = [](const ToolSession& s) { return rowCount(s) > 0; };
    d.calcOnOptions = [](const ToolSession& s) { return rowCount(s) != 0; };
    d.calculate = calculate;
    d.react = react;
    d.act = act;
    d.bookOptions = [](const ToolSession& s) {
        const int n = static_cast<int>(rowCount(s));
        BookOptions o;
        o.repeat = {{"管段列表", n}, {"支管平均出流概率列表", n}};
        o.remove = {{"多条支管计算", n > 1 ? "DeleteSignOnly" : "DeleteAll"}};
        return o;
    };
    d.view = view;
    d.textFields = {"S_用水定额_lpd", "S_户均人数", "S_户均当量", "S_时变化系数kh", "S_用水小时_h", "S_相同户数"};
    return d;
}

}  // namespace

const ToolDef& tool1004() {
    static const ToolDef def = make();
    return def;
}

}  // namespace aq
