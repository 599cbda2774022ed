#include "tools/row_list.h"

#include "calc/blanks.h"
#include "calc/format.h"
#include "tools/tool.h"
#include "tools/view.h"

namespace aq {

using J = nlohmann::ordered_json;

bool checkRowEntries(ToolSession& s, const RowList& list) {
    std::vector<Field> fields;
    for (const auto& e : list.entries)
        if (!e.label.empty()) fields.push_back({e.label, s.state[e.entry]});
    return validateInputs(s.toaster(), fields);
}

namespace {

void addRow(ToolSession& s, const RowList& list) {
    if (!(list.accept ? list.accept(s) : checkRowEntries(s, list))) return;
    const long long n = appendNumberedRow(s);
    for (const auto& e : list.entries) {
        J value = e.value ? e.value(s) : list.trimmed ? J(trim(text(s.state, e.entry))) : s.state[e.entry];
        s.state[rowKey(e.member, n)] = std::move(value);
    }
    if (list.added) list.added(s, n);
}

J cellOf(const ToolSession& s, const RowColumn& c, long long n) {
    if (c.cell) return c.cell(s, n);
    const std::string k = rowKey(c.member, n);
    auto it = s.state.find(k);
    if (it != s.state.end() && it->is_boolean()) return view::text(k, it->get<bool>() ? "是" : "否");
    const std::string v = text(s.state, k);
    if (!c.formatted || v.empty()) return view::text(k, v);
    FormatOverrides o;
    if (c.places >= 0) o.decimalPlaces = c.places;
    return view::text(k, formatNumber(v, o));
}

}  // namespace

bool rowListAction(ToolSession& s, const RowList& list, const std::string& name, const std::vector<std::string>& args) {
    const RowAction a = parseRowAction(name, args);
    if (a.kind == RowAction::kAdd) addRow(s, list);
    else if (a.kind == RowAction::kDelete) deleteNumberedRow(s, a.row, rowMembers(list));
    return a.kind != RowAction::kOther;
}

std::vector<std::string> rowEntryFields(const RowList& list) {
    std::vector<std::string> keys;
    for (const auto& e : list.entries)
        if (!e.entry.empty()) keys.push_back(e.entry);
    return keys;
}

std::vector<std::string> rowMembers(const RowList& list) {
    std::vector<std::string> keys;
    for (const auto& e : list.entries) keys.push_back(e.member);
    keys.insert(keys.end(), list.computed.begin(), list.computed.end());
    return keys;
}

bool requireRows(ToolSession& s, const RowList& list) {
    if (hasRows(s)) return true;
    s.toast({list.emptyMessage});
    return false;
}

J rowListTable(const ToolSession& s, const RowList& list, J head) {
    J columns = J::array();
    for (const auto& c : list.columns) columns.push_back(c.heading);
    columns.push_back("操作");
    J rows = J::array();
    for (long long n = 1; n <= rowCount(s); ++n) {
        J cells = J::array();
        for (const auto& c : list.columns) cells.push_back(cellOf(s, c, n));
        J remove = view::link("删除", "delete " + std::to_string(n));
        if (!list.deleteStyle.empty()) remove["style"] = list.deleteStyle;
        cells.push_back(remove);
        rows.push_back(view::row(cells));
    }
    head["columns"] = columns;
    head["rows"] = rows;
    return head;
}

std::vector<std::pair<std::string, int>> rowListRepeats(const ToolSession& s, const RowList& list) {
    std::vector<std::pair<std::string, int>> out;
    for (const auto& b : list.bookBlocks) out.emplace_back(b, static_cast<int>(rowCount(s)));
    return out;
}

}  // namespace aq
