#pragma once
// The numbered rows of a tool's list: row n keeps its members as "<key><n>"
// in the form state, and "I_总行数" counts the rows.
#include <string>
#include <string_view>
#include <vector>

namespace aq {

struct ToolSession;

std::string rowKey(std::string_view key, long long n);
// 0 while the count is missing or not an integer.
long long rowCount(const ToolSession& s);
// Whether there is anything to calculate.
bool hasRows(const ToolSession& s);

// One more row: counts it, marks the results stale and toasts "添加成功".
// Returns its number; the caller writes its members.
long long appendNumberedRow(ToolSession& s);

// Removes row k (from 1): the members in `keys` of the rows after it move up
// one, those of the last row go, the results are stale; toasts "删除成功".
// std::invalid_argument for a k that is not a row.
void deleteNumberedRow(ToolSession& s, long long k, const std::vector<std::string>& keys);

// "add" (no argument) and "delete N"; kOther for any other name.
// std::invalid_argument for a wrong number of arguments or an N that is not
// wholly an integer.
struct RowAction {
    enum Kind { kOther, kAdd, kDelete } kind = kOther;
    long long row = 0;
};
RowAction parseRowAction(const std::string& name, const std::vector<std::string>& args);

}  // namespace aq
