// Design hourly heat and hot-water volume of a system supplied all day, summed
// over rows of water use from the hot-water norm table.
#include "calc/decimal.h"
#include "calc/evaluator.h"
#include "calc/format.h"
#include "calc/units.h"
#include "tools/hot_water_kh.h"
#include "tools/norm_table.h"
#include "tools/pipe_form.h"
#include "tools/registry.h"
#include "tools/result_rows.h"
#include "tools/row_list.h"
#include "tools/view.h"

namespace aq {
namespace {

using J = nlohmann::ordered_json;

// State key of the norm field, handed to the shared norm helpers and compared in react.
// initialState, kRows, viewOf and textFields spell the same text out, so a rename has to reach
// them too.
const char* const kNormKey = "S_最高日热水用水定额";

// Wording of the peak-hour choice for the row table. It is derived from the numeric I_时段一致 when a
// row is added; calculate tests the number, not this text.
const char* const kSameHour = "S_最大用水时段一致";

// Value 1 is the one that calculate and the row text compare against; any other value counts as a
// different peak hour.
const std::vector<ListOption>& peakHourOptions() {
    static const std::vector<ListOption> list{{1, "与住宅一致"}, {2, "与住宅不同"}};
    return list;
}

// Quantities are kept as text because calculate joins them into formula strings, while ids, the
// row count and the peak-hour choice are numbers and are compared as such.
J initialState() {
    return J{{"I_总行数", 0},
             {"I_建筑类型id", 1},
             {"S_建筑类型", ""},
             {"I_用水类型id", 1},
             {"S_用水类型", ""},
             {"S_最高日热水用水定额", ""},
             {"S_最高日热水用水定额hint", ""},
             {"S_定额单位", ""},
             {"S_用水小时_h", ""},
             {"S_用水小时_hhint", ""},
             {"S_时变化系数kh", ""},
             {"S_时变化系数khhint", ""},
             {"S_冷水温度_c", "4"},
             {"S_热水温度_c", "60"},
             {"S_热损失系数", "1.15"},
             {"I_时段一致", 1},
             {"S_数量", "10"}};
}

// The keys repeat the totals that calculate writes to the state before it hands both records to
// formatResults, so a new total needs the same key in both places.
J initialResult() { return J{{"S_设计小时耗热量_kjh", ""}, {"S_设计小时耗热量_wh", ""}, {"S_设计小时热水量_lh", ""}}; }

// Turns the density table into FTemp/FDensity objects in s.local, where densitySpan and
// waterDensityAt read it. Rows with fewer than two cells are skipped.
void onData(ToolSession& s, const nlohmann::json& data) {
    loadNorms(s, data, "datebase_HotWaterHighDay", "出错：获取热水用水定额失败！");

    // Starting from a fresh array keeps a second delivery from being appended to the first, and
    // leaves an array to test below even when the table is absent.
    s.local["density"] = nlohmann::json::array();
    auto it = data.find("datebase_ITS_90");
    if (it != data.end() && it->is_array() && !it->empty()) {
        for (const auto& r : *it)
            if (r.is_array() && r.size() >= 2) s.local["density"].push_back({{"FTemp", r[0]}, {"FDensity", r[1]}});
    }
    // Covers both an absent table and one without a usable row. densitySpan then gives no range,
    // so the range test on temperatures is skipped.
    if (s.local["density"].empty()) s.toast({"出错：获取纯水密度失败！"});
}

// Column 8 of the norm table: the user-count range its Kh range spans.
constexpr size_t kUsersColumn = 8;

// Kh for the number of users, where the table gives their range; a Kh typed
// afterwards stays until the use, the norm or the count changes again.
void applyKh(ToolSession& s) {
    // The id is read as text so that it compares with cell text, whichever JSON type the table
    // delivers.
    const std::string id = text(s.state, "I_用水类型id");
    for (const auto& r : norms(s)) {
        if (cellText(r[0]) != id) continue;
        // A row too short to have the user column passes an empty range instead of being read past
        // its end.
        const KhTable table{cellText(r[7]), cellText(r[4]), r.size() > kUsersColumn ? cellText(r[kUsersColumn]) : ""};
        // When no Kh can be derived, the field keeps what it held.
        if (auto kh = khForUsers(table, text(s.state, kNormKey), text(s.state, "S_数量")))
            s.state["S_时变化系数kh"] = *kh;
        // The first row with the chosen id settles the search, whether or not it gave a Kh.
        return;
    }
}

// The building or use reaction has to run before applyKh, which looks up the use id and reads the
// norm from the state. Other keys, Kh itself among them, return early, so typing a Kh does not
// trigger a lookup that would replace it.
void react(ToolSession& s, const std::string& key) {
    if (key == "I_建筑类型id") applyBuilding(s, kNormKey);
    else if (key == "I_用水类型id") applyUseType(s, kNormKey);
    else if (key != "S_数量" && key != kNormKey) return;
    applyKh(s);
}

// The temperatures the density table covers, as its first and last rows give them.
struct TableSpan {
    std::string low, high;
};
// Finds the numeric minimum and maximum over all rows, so row order does not matter. The text of
// each end is kept beside its value, so the message quotes the table's own figures. Gives nothing
// when the table is empty or no temperature parses.
std::optional<TableSpan> densitySpan(const ToolSession& s) {
    const auto it = s.local.find("density");
    if (it == s.local.end() || !it->is_array() || it->empty()) return std::nullopt;
    const auto& rows = *it;
    std::optional<Decimal> low, high;
    std::string lowText, highText;
    for (const auto& r : rows) {
        const std::string t = cellText(r["FTemp"]);
        const auto d = Decimal::parse(t);
        if (!d) continue;
        // The first parsed row sets both ends. With 10, 0, 40 the span goes from 10~10 to 0~10 and
        // then 0~40.
        if (!low || *d < *low) low = *d, lowText = t;
        if (!high || *d > *high) high = *d, highText = t;
    }
    if (!low) return std::nullopt;
    return TableSpan{lowText, highText};
}

// Why a row's temperatures cannot be calculated, or "" when they can.
std::string temperatureProblem(const ToolSession& s, const std::string& cold, const std::string& hot) {
    // Both accept, for the entry fields, and calculate, for each stored row, come through here, so
    // the same limits hold at both points.
    const auto tl = Decimal::parse(trim(cold)), tr = Decimal::parse(trim(hot));
    if (!tl || !tr) return {};  // left to the validation and the formulas
    // Without a usable density table this test is skipped, but the order of the two temperatures
    // is still checked below.
    if (const auto span = densitySpan(s)) {
        const std::string range = "（" + span->low + "~" + span->high + "℃）";
        // The hot temperature is tested first, so it is the one named when both are out of range.
        // The ends of the span are themselves allowed.
        for (const auto& [value, name] : {std::pair{*tr, "热水温度"}, std::pair{*tl, "冷水温度"}})
            if (value < Decimal(span->low) || value > Decimal(span->high))
                return std::string(name) + "超出纯水密度表的范围" + range;
    }
    // At or below the cold temperature there is no heat to supply (or a division by zero).
    if (!(*tr > *tl)) return "热水温度必须大于冷水温度";
    return {};
}

// The entry fields are copied into every row under their own names, the checked ones
// named as the form's labels name them; the deleted row's results go with it.
const RowList kRows{
    .entries = {{"S_建筑类型", "S_建筑类型"},
                {"S_用水类型", "S_用水类型"},
                {"S_最高日热水用水定额", "S_最高日热水用水定额", "热水定额"},
                {"S_定额单位", "S_定额单位"},
                {"S_用水小时_h", "S_用水小时_h", "使用时数"},
                {"S_时变化系数kh", "S_时变化系数kh", "Kh"},
                {"S_冷水温度_c", "S_冷水温度_c", "冷水温度"},
                {"S_热水温度_c", "S_热水温度_c", "热水温度"},
                {"S_热损失系数", "S_热损失系数", "热损失系数"},
                {"S_数量", "S_数量", "用水数量"},
                {"I_时段一致", "I_时段一致"},
                {"", kSameHour, "",
                 [](const ToolSession& s) {
                     // A missing or non-1 choice reads as 否, matching calculate, which adds the
                     // design hour just for the value 1.
                     const auto it = s.state.find("I_时段一致");
                     return J(it != s.state.end() && *it == 1 ? "是" : "否");
                 }}},
    .computed = {"S_平均小时耗热量_kjh", "S_平均小时耗热量_wh", "S_设计小时耗热量_kjh", "S_设计小时耗热量_wh",
                 "S_平均小时热水量_lh", "S_设计小时热水量_lh", "S_热水密度_kgm3", "S_热水密度_kgl"},
    .columns = {{"建筑类型", "S_建筑类型"},
                {"用水类型", "S_用水类型"},
                {"热水定额", "S_最高日热水用水定额"},
                {"单位", "S_定额单位"},
                {"时数", "S_用水小时_h"},
                {"kh", "S_时变化系数kh"},
                {"冷水温度", "S_冷水温度_c"},
                {"热水温度", "S_热水温度_c"},
                {"热损失系数", "S_热损失系数"},
                {"用水数量", "S_数量"},
                {"时段一致", kSameHour}},
    .emptyMessage = "请先添加用水点",
    .bookBlocks = {"水力计算"},
    .accept =
        [](ToolSession& s) {
            // Naming kRows inside its own initializer works because the lambda body runs later,
            // once the object exists. The general field check comes first, then trimming, then the
            // temperatures, so the last test sees the text the row will hold.
            if (!checkRowEntries(s, kRows)) return false;
            // The row keeps the numbers, not the blanks around them.
            for (const auto& e : kRows.entries)
                if (!e.label.empty()) s.state[e.entry] = trim(text(s.state, e.entry));
            const std::string problem =
                temperatureProblem(s, text(s.state, "S_冷水温度_c"), text(s.state, "S_热水温度_c"));
            // The entry fields stay trimmed even when the temperatures are refused.
            if (problem.empty()) return true;
            s.toast({problem});
            return false;
        },
};

// applyKh comes second because it depends on the use type and norm of the chosen building.
void setDefaults(ToolSession& s) {
    chooseFirstBuilding(s, kNormKey);
    applyKh(s);
}

// Works row by row on decimal text: density, average heat, design heat, then the volumes, while
// adding to two running totals. The first bad row stops the run with a message giving its number,
// and the totals reach the state once all rows have passed.
bool calculate(ToolSession& s) {
    J& st = s.state;
    clearRecord(s.result);
    if (!requireRows(s, kRows)) return false;
    const long long rows = rowCount(s);
    // The sums start as "0" so that the first "total+row" is already a complete formula.
    std::string heat = "0", water = "0";
    for (long long n = 1; n <= rows; ++n) {
        // Reads the row's own copy of a field, not the entry form, which may since have changed.
        // Rows are numbered from 1.
        auto v = [&](const char* key) { return text(st, rowKey(key, n)); };
        // Besides the table range this guards the division below: equal temperatures would make
        // perLitre zero.
        if (const std::string problem = temperatureProblem(s, v("S_冷水温度_c"), v("S_热水温度_c")); !problem.empty()) {
            s.toast({"第" + std::to_string(n) + "行出错：" + problem});
            return false;
        }
        // The density is taken at the hot temperature because the litres being counted are hot
        // water.
        const Outcome<std::string> rho = waterDensityAt(s.local["density"], v("S_热水温度_c"));
        if (!rho) {
            s.toast({"第" + std::to_string(n) + "行出错：" + rho.error()});
            return false;
        }
        // kg/m3 to kg/L, for example 983.2 becomes 0.9832.
        const std::string rhoL = evaluateFormula(*rho + "/1000");
        // The brackets keep the subtraction together inside the products, as in "(60-4)" for a
        // rise of 56.
        const std::string rise = "(" + v("S_热水温度_c") + "-" + v("S_冷水温度_c") + ")";
        // Average heat in kJ/h: daily use times heat per litre, spread over the hours of use. With
        // 10 users, a norm of 100, 4 to 60 degrees, 0.9832 kg/L, loss factor 1.15 and 24 h it
        // gives about 11046.
        const std::string average = evaluateFormula(v("S_数量") + "*" + v("S_最高日热水用水定额") + "*4.187*" + rise +
                                                    "*" + rhoL + "*" + v("S_热损失系数") + "/" + v("S_用水小时_h"));
        const std::string design = evaluateFormula(v("S_时变化系数kh") + "*" + average);
        // Heat for one litre of hot water, losses included. It is used as a divisor, so without
        // the outer brackets the factors after the first would multiply instead of divide.
        const std::string perLitre = "(" + rise + "*4.187*" + rhoL + "*" + v("S_热损失系数") + ")";
        // Dividing by the same factors leaves Kh times the hourly use. In the example above with
        // Kh 4, about 44185 / 265.11 = 166.7 L/h, which is 4 * 1000 / 24.
        const std::string volume = evaluateFormula(design + "/" + perLitre);
        const std::string averageVolume = evaluateFormula(average + "/" + perLitre);
        // The volume follows the heat: a row whose peak hour is not the
        // dwellings' adds its average hour, in heat and in hot water alike.
        const bool samePeak = st[rowKey("I_时段一致", n)] == 1;
        // A row averaging 100 kJ/h with Kh 3 adds 300 when the peaks coincide and 100 when they do
        // not.
        heat = evaluateFormula(heat + "+" + (samePeak ? design : average));
        water = evaluateFormula(water + "+" + (samePeak ? volume : averageVolume));

        // Average and design values are both stored for each row, whichever of them went into the
        // totals.
        st[rowKey("S_平均小时耗热量_kjh", n)] = average;
        // kJ/h to W: 3600 kJ/h is 1000 W.
        st[rowKey("S_平均小时耗热量_wh", n)] = evaluateFormula(average + "/3.6");
        st[rowKey("S_设计小时耗热量_kjh", n)] = design;
        st[rowKey("S_设计小时耗热量_wh", n)] = evaluateFormula(design + "/3.6");
        st[rowKey("S_平均小时热水量_lh", n)] = averageVolume;
        st[rowKey("S_设计小时热水量_lh", n)] = volume;
        st[rowKey("S_热水密度_kgm3", n)] = *rho;
        st[rowKey("S_热水密度_kgl", n)] = rhoL;
    }
    st["S_设计小时耗热量_kjh"] = heat;
    st["S_设计小时耗热量_wh"] = evaluateFormula(heat + "/3.6");
    st["S_设计小时热水量_lh"] = water;
    // Has to come last, since the totals it formats are taken from the state.
    formatResults(st, s.result);
    return true;
}

// Builds the form from the state without changing it. The table is drawn from kRows, the same
// description that adds and checks rows, so a new column belongs there.
J viewOf(const ToolSession& s) {
    using namespace view;
    const J& st = s.state;
    J params = J::array();
    params.push_back(row({label("建筑类型：", 0), select(s, "I_建筑类型id", buildingOptions(s))}));
    params.push_back(row({label("用水类型：", 0), select(s, "I_用水类型id", useOptions(s))}));
    params.push_back(
        row({label("热水定额：", 0), input(s, "S_最高日热水用水定额", text(st, "S_最高日热水用水定额hint")),
             unit(text(st, "S_定额单位"), 2, 80)}));  // units as wide as "L/(顾客·次)"
    params.push_back(row({label("使用时数：", 0), input(s, "S_用水小时_h", text(st, "S_用水小时_hhint")),
                          label("Kh：", 1), input(s, "S_时变化系数kh", text(st, "S_时变化系数khhint"))}));
    params.push_back(row({label("冷水温度℃：", 0), input(s, "S_冷水温度_c", ""), label("热水温度℃：", 1),
                          input(s, "S_热水温度_c", "")}));
    params.push_back(row({label("热损失系数：", 0), input(s, "S_热损失系数", "1.10~1.15"), label("最大用水时：", 1),
                          select(s, "I_时段一致", optionsOf(peakHourOptions()))}));
    params.push_back(row({label("用水数量：", 0), input(s, "S_数量", ""), button("添 加", "add")}));

    const J table = rowListTable(s, kRows);

    const J results = resultRows(s, {{"设计小时耗热量：", "S_设计小时耗热量_kjh", "kJ/h"},
                                     {"设计小时耗热量：", "S_设计小时耗热量_wh", "W"},
                                     {"设计小时热水量：", "S_设计小时热水量_lh", "L/h"}});
    return J{{"params", params}, {"tables", J::array({table})}, {"results", results}};
}

}  // namespace

// The definition is built once, on the first call, and returned by reference afterwards. kRows
// must already be constructed by then, because entryFields is derived from it.
const ToolDef& tool2001() {
    static const ToolDef def{
        .id = 2001,
        .title = "全日供应热水耗热量计算",
        .category = 2,
        .hint = "计算全日热水供应系统的设计小时耗热量",
        .initials = "qrgyrshrljs",
        .items = {{"datebase", "HotWaterHighDay"}, {"datebase", "ITS_90"}},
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
                o.asStored = {"S_数量", "最高日热水用水定额", "用水小时_h", "时变化系数kh", "温度_c", "热损失系数"};
                // ρ enters every later line of its row.
                o.digits = {{"热水密度", 7}};
                return o;
            },
        .view = viewOf,
        .textFields = {"S_最高日热水用水定额", "S_用水小时_h", "S_时变化系数kh", "S_冷水温度_c", "S_热水温度_c",
                       "S_热损失系数", "S_数量"},
        .entryFields = rowEntryFields(kRows),
    };
    return def;
}

}  // namespace aq
