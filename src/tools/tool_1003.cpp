// Fitting equivalent length: a list of fittings with their equivalent pipe
// lengths and counts, summed.
#include "calc/evaluator.h"
#include "calc/format.h"
#include "calc/pipes.h"
#include "tools/pipe_form.h"
#include "tools/registry.h"
#include "tools/result_rows.h"
#include "tools/row_list.h"
#include "tools/view.h"

namespace aq {
namespace {

using J = nlohmann::ordered_json;

// The ids are more than labels: lookup adds 2 to them to find the column of the length table, so
// type 1 reads column 3 and type 7 reads column 9. Renumbering or reordering them would fetch the
// wrong lengths.
const std::vector<ListOption>& fittingTypes() {
    static const std::vector<ListOption> list{{1, "90°标准弯头"}, {2, "45°标准弯头"}, {3, "标准三通90°转角流"},
                                              {4, "三通直向流"},  {5, "闸板阀"},      {6, "球阀"},
                                              {7, "角阀"}};
    return list;
}

// Recessed threads and equal-bore welds take half the table value.
const std::vector<ListOption>& connections() {
    // lookup tests for id 2 to halve the length, so that id must remain with the second entry.
    static const std::vector<ListOption> list{{1, "无凹口螺纹"}, {2, "凹口螺纹/等径焊接"}};
    return list;
}

J initialState() {
    return J{{"I_管件id_tmp", ""},
             {"I_连接id_tmp", ""},
             {"I_管径id_tmp", ""},
             {"S_折算管长_m_tmp", ""},
             {"S_管件数量_tmp", ""}};
}

// An absent or non-integer value gives 0. Types and positions count from 1, so 0 serves as
// "nothing chosen", which covers the empty strings of initialState.
long long intOf(const ToolSession& s, const char* key) {
    auto it = s.state.find(key);
    return it != s.state.end() && it->is_number_integer() ? it->get<long long>() : 0;
}

const nlohmann::json& table(const ToolSession& s) {
    // The function returns a reference, so the empty fallback is static and outlives the call.
    static const nlohmann::json empty = nlohmann::json::array();
    auto it = s.local.find("lengths");
    return it == s.local.end() ? empty : *it;
}

// The table row at a position counting from 1, or null.
const nlohmann::json* tableRow(const ToolSession& s, long long position) {
    const auto& rows = table(s);
    // The range is tested before the subtraction and the cast, as position 0 would otherwise
    // become a huge unsigned index.
    if (position < 1 || position > static_cast<long long>(rows.size())) return nullptr;
    const auto& r = rows[static_cast<size_t>(position - 1)];
    return r.is_array() ? &r : nullptr;
}

std::string diameterText(const ToolSession& s, long long position) {
    const nlohmann::json* r = tableRow(s, position);
    return r ? pipeCellText(*r, 1) : std::string();
}

void onData(ToolSession& s, const nlohmann::json& data) {
    // The table is emptied before the new data is examined. If loading fails, lookup then finds no
    // row and leaves the typed length alone.
    s.local["lengths"] = nlohmann::json::array();
    auto it = data.find("datebase_PipeLengthConvert");
    if (it == data.end() || !it->is_array() || it->empty()) {
        s.toast({"出错：获取折算补偿长度表错误！"});
        return;
    }
    s.local["lengths"] = *it;
}

// Fills in the length for the chosen size, fitting and connection. With no valid row, no type or
// an empty cell it returns early, and the length already in the field stays.
void lookup(ToolSession& s) {
    const nlohmann::json* r = tableRow(s, intOf(s, "I_管径id_tmp"));
    const long long type = intOf(s, "I_管件id_tmp");
    if (!r || type < 1) return;
    const std::string cell = pipeCellText(*r, static_cast<int>(type + 2));
    if (cell.empty()) return;
    if (intOf(s, "I_连接id_tmp") != 2) {
        s.state["S_折算管长_m_tmp"] = cell;
        return;
    }
    try {
        // The halving is done as a text formula, so a cell of "1.5" becomes "1.5/2" and yields
        // 0.75. A cell that cannot be evaluated raises a message and the field keeps its value.
        s.state["S_折算管长_m_tmp"] = evaluateFormula(cell + "/2");
    } catch (const std::exception& e) {
        s.toast({std::string("出错：") + e.what()});
    }
}

// Each entry links a form field to the key prefix of a list row. The three ids pass through
// lambdas that turn them into names, so a row holds readable text and not the id. The first column
// joins three of those texts: an elbow of size 25 shows as 90°标准弯头(25)无凹口螺纹.
const RowList kRows{
    .entries = {{"I_管件id_tmp", "S_管件", "",
                 [](const ToolSession& s) { return J(textOf(fittingTypes(), intOf(s, "I_管件id_tmp"))); }},
                {"I_连接id_tmp", "S_连接", "",
                 [](const ToolSession& s) { return J(textOf(connections(), intOf(s, "I_连接id_tmp"))); }},
                {"I_管径id_tmp", "S_管径", "",
                 [](const ToolSession& s) { return J(diameterText(s, intOf(s, "I_管径id_tmp"))); }},
                {"S_折算管长_m_tmp", "S_折算管长_m", "折算管长"},
                {"S_管件数量_tmp", "S_管件数量", "数量"}},
    .columns = {{"管件名称", "S_管件", false, -1,
                 [](const ToolSession& s, long long n) {
                     auto v = [&](const char* key) { return text(s.state, rowKey(key, n)); };
                     return view::text(rowKey("S_管件", n), v("S_管件") + "(" + v("S_管径") + ")" + v("S_连接"));
                 }},
                {"折算管长m", "S_折算管长_m"},
                {"数量", "S_管件数量"}},
    .deleteStyle = "danger",
    .emptyMessage = "请先添加管件",
    .bookBlocks = {"管件列表", "管件计算"},
};

void setDefaults(ToolSession& s) {
    s.state["I_管件id_tmp"] = 1;
    s.state["I_连接id_tmp"] = 1;
    s.state["I_管径id_tmp"] = 1;
    s.state["S_管件数量_tmp"] = "100";
    // The lookup comes after the three ids are set, since it reads them all to supply the first
    // length.
    lookup(s);
}

// Changing any of the three selectors replaces the length, even one typed by hand. Editing the
// length or the count triggers nothing.
void react(ToolSession& s, const std::string& key) {
    if (key == "I_管件id_tmp" || key == "I_连接id_tmp" || key == "I_管径id_tmp") lookup(s);
}

bool calculate(ToolSession& s) {
    clearRecord(s.result);
    // Returning here when there are no rows also ensures that the formula below is not empty when
    // it is evaluated.
    if (!requireRows(s, kRows)) return false;
    const long long rows = rowCount(s);
    std::string formula;
    // The rows are joined into one expression of products: lengths 1.5 and 0.75 with counts 2 and
    // 4 give 1.5*2+0.75*4, which evaluates to 6.
    for (long long n = 1; n <= rows; ++n) {
        if (n > 1) formula += "+";
        formula += text(s.state, rowKey("S_折算管长_m", n)) + "*" + text(s.state, rowKey("S_管件数量", n));
    }
    // An evaluation error is not caught here, unlike in lookup, and passes to the caller.
    s.state["S_总折算管长_m"] = evaluateFormula(formula);
    s.result["S_总折算管长_m"] = formatNumber(text(s.state, "S_总折算管长_m"));
    return true;
}

// The option value is the row's first cell, while tableRow treats the chosen value as a position
// from 1. The first column must therefore number the rows 1, 2, 3 in their stored order.
J lengthRowOptions(const ToolSession& s) {
    J out = J::array();
    for (const auto& r : table(s))
        if (r.is_array() && !r.empty()) out.push_back({r[0], pipeCellText(r, 1)});
    return out;
}

J viewOf(const ToolSession& s) {
    using namespace view;
    J params = J::array();
    params.push_back(row({label("管件：", 0), select(s, "I_管件id_tmp", optionsOf(fittingTypes()))}));
    params.push_back(row({label("连接：", 0), select(s, "I_连接id_tmp", optionsOf(connections()))}));
    params.push_back(row({label("管径：", 0), select(s, "I_管径id_tmp", lengthRowOptions(s))}));
    params.push_back(row({label("折算管长m：", 0), input(s, "S_折算管长_m_tmp", "请输入折算管长(m)")}));
    // The button's action name "add" travels through the tool's act handler to rowListAction,
    // which works from the same kRows as the table below.
    J add = button("添 加", "add");
    add["style"] = "danger";
    params.push_back(row({label("数量：", 0), input(s, "S_管件数量_tmp", "请输入管件数量"), add}));

    const J table = rowListTable(s, kRows,
                                 {{"kind", "table"},
                                  {"height", 316},
                                  {"widths", {50, 20, 20, 10}},
                                  {"align", {"left", "center", "center", "center"}}});

    return J{{"params", params},
             {"tables", J::array({table})},
             {"results", resultRows(s, {{"总折算长度：", "S_总折算管长_m", "m"}}, {0, 1, 35})}};
}

}  // namespace

const ToolDef& tool1003() {
    static const ToolDef def{
        .id = 1003,
        .title = "管件折算长度计算",
        .category = 1,
        .hint = "生活给水管道的配水管的局部水头损失宜采用管（配）件当量长度法计算",
        .initials = "gjzscdjs",
        .items = {{"datebase", "PipeLengthConvert"}},
        .initialState = initialState,
        .initialResult =
            [] {
                return J{{"S_总折算管长_m", ""}};
            },
        .onData = onData,
        .setDefaults = setDefaults,
        .calcWhen = hasRows,
        .calculate = calculate,
        .react = react,
        .act = [](ToolSession& s, const std::string& name,
                  const std::vector<std::string>& args) { return rowListAction(s, kRows, name, args); },
        .bookOptions =
            [](const ToolSession& s) {
                // The repeat counts come from the same kRows description as the on-screen list, so
                // a change to its blocks or entries affects both.
                BookOptions o;
                o.repeat = rowListRepeats(s, kRows);
                // Counts are whole numbers and lengths are the table's own values.
                o.asStored = {"S_管件数量", "S_折算管长_m", "S_管径"};
                return o;
            },
        .view = viewOf,
        .numericFields = {"S_折算管长_m_tmp", "S_管件数量_tmp"},
        .entryFields = rowEntryFields(kRows),
    };
    return def;
}

}  // namespace aq
