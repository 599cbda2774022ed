#pragma once
// The fixture table of the simultaneous-use percentage tools: one line per
// fixture kind with an editable count, rated flow and percentage, built from a
// service table whose columns 5–14 hold the percentages of building types
// 1–10. The lines live in the form state under "showFittingData" and are saved
// with it; the table rows in the session's local record under "fittings".
#include <functional>
#include <string>
#include <vector>
#include <nlohmann/json.hpp>

namespace aq {

struct ToolSession;

// Keeps the rows of `table`; toasts `missing` when it is absent or empty.
void loadFittingRows(ToolSession& s, const nlohmann::json& data, const char* table, const char* missing);

// The part after the last "~", trimmed; the whole text, trimmed, without one.
std::string upperOfRange(const std::string& text);

// Rebuilds "showFittingData" for "I_建筑类型id" and "showAllFitting" and
// writes "S_建筑类型". Every count is "0", unless `keepCounts`: then a line
// that was listed before keeps its count. `flowOf` gives a row's rated flow in
// L/s as decimal text; it is shown with two decimals, "" when unusable.
void buildFittingList(ToolSession& s, const std::function<std::string(const nlohmann::json& row)>& flowOf,
                      bool keepCounts = false);

// Whether some line's count is not the number 0 (blank reads as 0, a text
// that is no number is not 0). False for an empty list.
bool anyCountSet(const ToolSession& s);

// Counts, then flows, then percentages, each in list order, none below 0,
// labelled by the quoted fixture name and 数量, 流量 or `percentLabel`.
bool validateFittings(ToolSession& s, const char* percentLabel);

// "相同管段数" is checked like any input (present, a number, above 0, in
// range). False after the toast.
bool checkSegments(ToolSession& s);

// A line that takes part: count, percentage and flow all above 0.
struct CountedFitting {
    std::string name, count, flow, percent;
    std::string b;  // percent/100
};
// The lines that take part, in order, and the list text: name, count, flow
// and percentage two spaces apart, one line each.
std::vector<CountedFitting> countedFittings(const ToolSession& s, std::string& listText);
// sum + flow*b*count*segments, one formula.
std::string addFlow(const std::string& sum, const CountedFitting& f, const std::string& segments);

// "fitting-set I FIELD=VALUE": FIELD FNum, FFlow or FPersent of line I (from
// 0); blanks are dropped. False for any other name.
bool fittingAction(ToolSession& s, const std::string& name, const std::vector<std::string>& args);

// The table of the lines with the three editable fields.
nlohmann::ordered_json fittingTable(const ToolSession& s, const char* nameColumn, const char* percentColumn);

// The two boolean fields arrive as true/false texts from the command line.
void normaliseFlag(ToolSession& s, const std::string& key);

}  // namespace aq
