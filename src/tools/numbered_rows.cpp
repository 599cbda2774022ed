#include "tools/numbered_rows.h"

#include <stdexcept>

#include "tools/tool.h"

namespace aq {

std::string rowKey(std::string_view key, long long n) { return std::string(key) + std::to_string(n); }

long long rowCount(const ToolSession& s) {
    auto it = s.state.find("I_总行数");
    return it != s.state.end() && it->is_number_integer() ? it->get<long long>() : 0;
}

bool hasRows(const ToolSession& s) { return rowCount(s) > 0; }

long long appendNumberedRow(ToolSession& s) {
    const long long n = rowCount(s) + 1;
    s.state["I_总行数"] = n;
    s.computed = false;
    s.toast({"添加成功"});
    return n;
}

void deleteNumberedRow(ToolSession& s, long long k, const std::vector<std::string>& keys) {
    const long long rows = rowCount(s);
    if (k < 1 || k > rows) throw std::invalid_argument("no row " + std::to_string(k));
    for (const auto& key : keys) {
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
}

RowAction parseRowAction(const std::string& name, const std::vector<std::string>& args) {
    auto need = [&](size_t n) {
        if (args.size() != n) throw std::invalid_argument(name + " takes " + std::to_string(n) + " argument(s)");
    };
    if (name == "add") {
        need(0);
        return {RowAction::kAdd, 0};
    }
    if (name != "delete") return {};
    need(1);
    const std::string& t = args[0];
    try {
        size_t used = 0;
        const long long k = std::stoll(t, &used);
        if (used == t.size()) return {RowAction::kDelete, k};
    } catch (const std::exception&) {}
    throw std::invalid_argument("delete takes a row number, not \"" + t + "\"");
}

}  // namespace aq
