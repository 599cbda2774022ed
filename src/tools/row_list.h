#pragma once
// A tool's list of numbered rows described once: what an add copies from the
// form, what moves with a row on a delete, the table, the message for an empty
// list and the book blocks repeated per row. The add, delete, table and book
// code of every such list comes from its description.
#include <functional>
#include <string>
#include <utility>
#include <vector>
#include <nlohmann/json.hpp>

#include "tools/numbered_rows.h"

namespace aq {

struct ToolSession;

// Every member has a default, so entries and columns are written as short brace lists.

// One member of a new row and where it comes from.
struct RowEntry {
    std::string entry = {};   // the form field; empty for a member derived from others
    std::string member = {};  // the row member it is copied into
    std::string label = {};   // checked as a number under this name before the add; empty: not checked
    // The member's value; none: the entry's own (its text without blanks around it when the list trims).
    std::function<nlohmann::ordered_json(const ToolSession&)> value = {};
};

struct RowColumn {
    std::string heading = {};
    std::string member = {};  // the cell shows it as stored, flags as 是/否
    // Shown through formatNumber, with `places` decimals when not negative; empty stays empty.
    bool formatted = false;
    int places = -1;
    std::function<nlohmann::ordered_json(const ToolSession&, long long n)> cell = {};  // any other cell
};

struct RowList {
    std::vector<RowEntry> entries = {};
    // Members the calculation writes per row; they move with their row on a delete.
    std::vector<std::string> computed = {};
    std::vector<RowColumn> columns = {};       // the delete link's "操作" column follows
    std::string deleteStyle = {};              // the delete link's style, when not the plain one
    std::string emptyMessage = {};             // a calculation without rows toasts it
    std::vector<std::string> bookBlocks = {};  // repeated once per row
    bool trimmed = false;
    // Checks before an add, false after its own toast; none: checkRowEntries.
    std::function<bool(ToolSession&)> accept = {};
    // After row n was written (e.g. the next entry's default).
    std::function<void(ToolSession&, long long n)> added = {};
};

// The labelled entries as numbers, in order; at most one toast.
bool checkRowEntries(ToolSession& s, const RowList& list);

// "add" and "delete N" on the list; false for any other name.
// std::invalid_argument for bad arguments, as parseRowAction.
bool rowListAction(ToolSession& s, const RowList& list, const std::string& name, const std::vector<std::string>& args);

// The form fields that feed the list (ToolDef::entryFields).
std::vector<std::string> rowEntryFields(const RowList& list);
// Every member of a row, in the order an add writes them, then the computed ones.
std::vector<std::string> rowMembers(const RowList& list);

// False after toasting the list's empty message.
bool requireRows(ToolSession& s, const RowList& list);

// The table view: `head` (kind and any layout members), then columns and rows.
nlohmann::ordered_json rowListTable(const ToolSession& s, const RowList& list,
                                    nlohmann::ordered_json head = {{"kind", "table"}});

// The book blocks repeated once per row.
std::vector<std::pair<std::string, int>> rowListRepeats(const ToolSession& s, const RowList& list);

}  // namespace aq
