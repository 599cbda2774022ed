#include "tools/pipe_form.h"

#include "calc/pipes.h"
#include "tools/tool.h"

namespace aq {

// Lists not built yet (no data arrived) read as empty.
static const nlohmann::json& list(const ToolSession& s, const char* name) {
    static const nlohmann::json empty = nlohmann::json::array();
    auto it = s.local.find(name);
    return it == s.local.end() ? empty : *it;
}

std::string cellText(const nlohmann::json& cell) { return text(nlohmann::ordered_json{{"v", cell}}, "v"); }

std::vector<std::string> splitBar(const std::string& t) {
    std::vector<std::string> out;
    if (t.empty()) return out;
    size_t start = 0;
    while (true) {
        size_t bar = t.find('|', start);
        out.push_back(t.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    return out;
}

void loadPipeRows(ToolSession& s, const nlohmann::json& data, const char* kind) {
    s.local["materials"] = nlohmann::json::array();
    s.local["row"] = nullptr;
    s.local["diameters"] = nlohmann::json::array();
    s.local["inner"] = nlohmann::json::array();
    auto it = data.find("datebase_pipe");
    if (it == data.end() || !it->is_array() || it->empty()) {
        s.toast({"出错：获取管道数据失败！"});
        return;
    }
    s.local["materials"] = filterPipeTable(*it, kind);
}

const nlohmann::json* findPipeRow(const ToolSession& s, long long id) {
    for (const auto& row : list(s, "materials"))
        if (row.is_array() && !row.empty() && row[0].is_number_integer() && row[0].get<long long>() == id) return &row;
    return nullptr;
}

long long firstPipeId(const ToolSession& s) {
    const auto& m = list(s, "materials");
    if (m.empty()) throw std::runtime_error("获取管道数据失败！");
    return m[0][0].get<long long>();
}

static std::string column(const nlohmann::json& row, size_t i) {
    return i < row.size() ? cellText(row[i]) : std::string();
}

void usePipeRow(ToolSession& s, const nlohmann::json& row) {
    s.local["row"] = row;
    s.state["S_管径符号"] = column(row, 3);
    s.local["diameters"] = splitBar(column(row, 5));
    s.local["inner"] = splitBar(column(row, 6));
}

static std::string at(const nlohmann::json& list, long long pos) {
    if (pos < 0 || static_cast<size_t>(pos) >= list.size()) return {};
    return list[pos].get<std::string>();
}

std::string listedDiameter(const ToolSession& s, long long position) { return at(list(s, "diameters"), position); }

void applyDiameter(ToolSession& s, long long position) {
    s.state["S_管道计算内径_mm"] = at(s.local["inner"], position);
    s.state["S_管径_mm"] = at(s.local["diameters"], position);
}

void materialReaction(ToolSession& s, int coefColumn, const std::string& coefKey) {
    const nlohmann::json* row = findPipeRow(s, s.state["I_管材id"].get<long long>());
    if (!row) return;
    nlohmann::json copy = *row;  // usePipeRow replaces local["row"]
    usePipeRow(s, copy);
    s.state[coefKey] = column(copy, coefColumn);
    s.state["I_管径id"] = 0;
    applyDiameter(s, 0);
}

nlohmann::ordered_json materialOptions(const ToolSession& s) {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const auto& row : list(s, "materials")) out.push_back({row[0], column(row, 1)});
    return out;
}

nlohmann::ordered_json diameterOptions(const ToolSession& s) {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    std::string symbol = text(s.state, "S_管径符号");
    const auto& d = list(s, "diameters");
    for (size_t i = 0; i < d.size(); ++i) out.push_back({i, symbol + d[i].get<std::string>()});
    return out;
}

std::string materialName(const ToolSession& s, long long id) {
    const nlohmann::json* row = findPipeRow(s, id);
    return row ? column(*row, 1) : std::string();
}

nlohmann::ordered_json optionsOf(const std::vector<ListOption>& list) {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const auto& [v, t] : list) out.push_back({v, t});
    return out;
}

std::string textOf(const std::vector<ListOption>& list, long long value) {
    for (const auto& [v, t] : list)
        if (v == value) return t;
    return {};
}

}  // namespace aq
