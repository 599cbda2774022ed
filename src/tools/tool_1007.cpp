// Highest daily, maximum hourly and average hourly demand of an estate or a
// building: rows of water uses from the norm table, summed, plus an allowance
// for unforeseen water.
#include "calc/format.h"
#include "calc/evaluator.h"
#include "tools/pipe_form.h"
#include "tools/registry.h"
#include "tools/view.h"

namespace aq {
namespace {

using J = nlohmann::ordered_json;

// Norm-table columns.
enum { kId = 0, kName = 1, kType = 2, kUnit = 3, kHighDay = 4, kUseTime = 6, kKh = 7, kColumns = 8 };

// The entry fields copied into every row, in the row table's column order.
const char* const kRowKeys[] = {"S_建筑类型", "S_用水类型", "S_最高日用水定额", "S_定额单位",
                                "S_用水小时_h", "S_时变化系数kh", "S_数量"};

J initialState() {
    return J{{"I_总行数", 0},
             {"I_建筑类型id", 0},
             {"S_建筑类型", ""},
             {"I_用水类型id", 0},
             {"S_用水类型", ""},
             {"S_最高日用水定额", ""},
             {"S_最高日用水定额hint", ""},
             {"S_定额单位", ""},
             {"S_用水小时_h", ""},
             {"S_用水小时_hhint", ""},
             {"S_时变化系数kh", ""},
             {"S_时变化系数khhint", ""},
             {"S_数量", "10"},
             {"I_未预见水量_百分之id", 10}};
}

J initialResult() { return J{{"S_最高日用水量_m3d", ""}, {"S_最大时用水量_m3h", ""}, {"S_平均时用水量_m3h", ""}}; }

std::string trimmed(const std::string& t) {
    auto b = t.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    return t.substr(b, t.find_last_not_of(" \t") - b + 1);
}

// A range "a~b" gives b; one number gives itself.
std::string lastOfRange(const std::string& t) {
    auto p = t.rfind('~');
    return p == std::string::npos ? t : trimmed(t.substr(p + 1));
}

// The view is asked for before the tables arrive: no table yet reads as empty.
const nlohmann::json& norms(const ToolSession& s) {
    static const nlohmann::json none = nlohmann::json::array();
    const auto it = s.local.find("norms");
    return it == s.local.end() ? none : *it;
}

// Distinct building names in order of first appearance; the value is the
// position (from 1) of the first row with that name.
J buildingOptions(const ToolSession& s) {
    J out = J::array();
    std::vector<std::string> seen;
    long long position = 0;
    for (const auto& r : norms(s)) {
        ++position;
        const std::string name = cellText(r[kName]);
        bool known = false;
        for (const auto& n : seen) known = known || n == name;
        if (known) continue;
        seen.push_back(name);
        out.push_back({position, name});
    }
    return out;
}

J useOptions(const ToolSession& s) {
    J out = J::array();
    const std::string building = text(s.state, "S_建筑类型");
    for (const auto& r : norms(s))
        if (cellText(r[kName]) == building) out.push_back({r[kId], cellText(r[kType])});
    return out;
}

void onData(ToolSession& s, const nlohmann::json& data) {
    s.local["norms"] = nlohmann::json::array();
    auto it = data.find("datebase_WaterHighDay");
    if (it != data.end() && it->is_array() && !it->empty()) {
        for (const auto& r : *it)
            if (r.is_array() && r.size() >= kColumns) s.local["norms"].push_back(r);
    }
    if (s.local["norms"].empty()) s.toast({"出错：获取用水定额及小时变化系数失败！"});
}

void useTypeHandler(ToolSession& s) {
    const std::string id = text(s.state, "I_用水类型id");
    for (const auto& r : norms(s)) {
        if (cellText(r[kId]) != id) continue;
        s.state["S_用水类型"] = cellText(r[kType]);
        const std::pair<int, const char*> fields[] = {
            {kHighDay, "S_最高日用水定额"}, {kUseTime, "S_用水小时_h"}, {kKh, "S_时变化系数kh"}};
        for (auto [column, key] : fields) {
            const std::string raw = cellText(r[column]);
            s.state[key] = lastOfRange(raw);
            s.state[std::string(key) + "hint"] = raw;
        }
        s.state["S_定额单位"] = cellText(r[kUnit]);
        return;
    }
}

void buildingTypeHandler(ToolSession& s) {
    const long long chosen = s.state["I_建筑类型id"].get<long long>();
    std::string name;
    for (const auto& o : buildingOptions(s))
        if (o[0].get<long long>() == chosen) name = o[1].get<std::string>();
    s.state["S_建筑类型"] = name;
    const J uses = useOptions(s);
    if (uses.empty()) return;
    s.state["I_用水类型id"] = uses[0][0];
    s.state["S_用水类型"] = uses[0][1];
    useTypeHandler(s);
}

void restore(ToolSession& s, const J& saved) {
    // The use-type list follows the restored building name by itself.
    for (const auto& [k, v] : saved.items()) s.state[k] = v;
}

void setDefaults(ToolSession& s) {
    s.state["I_总行数"] = 0;
    const J buildings = buildingOptions(s);
    if (buildings.empty()) return;  // no norms: the user types norm, hours and Kh alone
    s.state["I_建筑类型id"] = buildings[0][0];
    buildingTypeHandler(s);
}

long long rowCount(const ToolSession& s) { return s.state["I_总行数"].get<long long>(); }

std::string rowKey(const char* key, long long n) { return std::string(key) + std::to_string(n); }

bool calculate(ToolSession& s) {
    J& st = s.state;
    const long long rows = rowCount(s);
    if (rows == 0) {
        s.toast({"请先添加用水节点"});
        return false;
    }
    clearRecord(s.result);
    const std::string p = text(st, "I_未预见水量_百分之id");
    st["S_未预见水量_百分之"] = p + "%";

    std::string qd = "0", qh = "0", qa = "0";
    for (long long n = 1; n <= rows; ++n) {
        auto v = [&](const char* key) { return text(st, rowKey(key, n)); };
        // A percentage norm applies to a base volume in m³/d; the others are litres per unit.
        const std::string divisor = v("S_定额单位").find('%') != std::string::npos ? "100" : "1000";
        const std::string share = v("S_最高日用水定额") + "/" + divisor + "*" + v("S_数量");
        qd = evaluateFormula(qd + "+" + share);
        qh = evaluateFormula(qh + "+" + share + "/" + v("S_用水小时_h") + "*" + v("S_时变化系数kh"));
        qa = evaluateFormula(qa + "+" + share + "/" + v("S_用水小时_h"));
    }
    st["S_不含未预见最高日用水量_m3d"] = qd;
    st["S_不含未预见最大时用水量_m3h"] = qh;
    st["S_不含未预见平均时用水量_m3h"] = qa;
    const std::string factor = "*(1+" + p + "/100)";
    st["S_最高日用水量_m3d"] = evaluateFormula(qd + factor);
    st["S_最大时用水量_m3h"] = evaluateFormula(qh + factor);
    st["S_平均时用水量_m3h"] = evaluateFormula(qa + factor);

    for (const char* k : {"S_最高日用水量_m3d", "S_最大时用水量_m3h", "S_平均时用水量_m3h"})
        s.result[k] = formatNumber(text(st, k));
    return true;
}

bool addRow(ToolSession& s) {
    const J& st = s.state;
    if (!validateInputs(s.toaster(), {{"最高日用水定额", st["S_最高日用水定额"]},
                                      {"用水小时", st["S_用水小时_h"]},
                                      {"Kh", st["S_时变化系数kh"]},
                                      {"数量", st["S_数量"]}}))
        return true;
    const long long n = rowCount(s) + 1;
    s.state["I_总行数"] = n;
    for (const char* key : kRowKeys) s.state[rowKey(key, n)] = s.state[key];
    s.toast({"添加成功"});
    return true;
}

bool deleteRow(ToolSession& s, long long k) {
    const long long rows = rowCount(s);
    if (k < 1 || k > rows) throw std::invalid_argument("no row " + std::to_string(k));
    for (const char* key : kRowKeys) {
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

bool act(ToolSession& s, const std::string& name, const std::vector<std::string>& args) {
    auto need = [&](size_t n) {
        if (args.size() != n) throw std::invalid_argument(name + " takes " + std::to_string(n) + " argument(s)");
    };
    if (name == "add") return need(0), addRow(s);
    if (name == "delete") return need(1), deleteRow(s, std::stoll(args[0]));
    return false;
}

void react(ToolSession& s, const std::string& key) {
    if (key == "I_建筑类型id") buildingTypeHandler(s);
    else if (key == "I_用水类型id") useTypeHandler(s);
}

J allowanceOptions() {
    J out = J::array();
    for (int p = 8; p <= 12; ++p) out.push_back({p, std::to_string(p) + "%"});
    return out;
}

J view(const ToolSession& s) {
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

    J table{{"kind", "table"},
            {"columns", {"建筑类型", "用水类型", "用水定额", "单位", "时数", "kh", "数量", "操作"}},
            {"rows", J::array()}};
    for (long long n = 1; n <= rowCount(s); ++n) {
        J cells = J::array();
        for (const char* k : kRowKeys) cells.push_back(view::text(rowKey(k, n), text(st, rowKey(k, n))));
        cells.push_back(link("删除", "delete " + std::to_string(n)));
        table["rows"].push_back(row(cells));
    }

    J after = J::array();
    after.push_back(row({label("未预见水量：", 0), select(s, "I_未预见水量_百分之id", allowanceOptions())}));

    J results = J::array();
    results.push_back(row({label("最高日用水量：", 3), result(s, "S_最高日用水量_m3d"), unit("m3/d", 2)}));
    results.push_back(row({label("最大时用水量：", 3), result(s, "S_最大时用水量_m3h"), unit("m3/h", 2)}));
    results.push_back(row({label("平均使用水量：", 3), result(s, "S_平均时用水量_m3h"), unit("m3/h", 2)}));
    return J{{"params", params}, {"tables", J::array({table})}, {"paramsAfter", after}, {"results", results}};
}

ToolDef make() {
    ToolDef d;
    d.id = 1007;
    d.title = "最高日最大时用水量";
    d.items = {{"datebase", "WaterHighDay"}};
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
        BookOptions o;
        o.repeat = {{"管段列表", static_cast<int>(rowCount(s))}};
        return o;
    };
    d.view = view;
    d.textFields = {"S_最高日用水定额", "S_用水小时_h", "S_时变化系数kh", "S_数量"};
    return d;
}

}  // namespace

const ToolDef& tool1007() {
    static const ToolDef def = make();
    return def;
}

}  // namespace aq
