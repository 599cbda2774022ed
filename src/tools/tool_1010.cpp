// The most unfavourable supply path: its segments from the outlet back to the
// start, each sized for its design flow and charged its Hazen-Williams loss,
// and the pressure the start must supply.
#include <cstdlib>
#include <regex>

#include "calc/decimal.h"
#include "calc/errors.h"
#include "calc/evaluator.h"
#include "calc/format.h"
#include "calc/pipes.h"
#include "calc/units.h"
#include "tools/design_flow.h"
#include "tools/pipe_form.h"
#include "tools/pressure_head.h"
#include "tools/registry.h"
#include "tools/result_rows.h"
#include "tools/row_list.h"
#include "tools/stored_flow.h"
#include "tools/view.h"

namespace aq {
namespace {

using J = nlohmann::ordered_json;

// A segment's flow: its row shows L/s; the pick and the head loss take m3/s.
constexpr FlowUnit kRowFlowUnits[] = {FlowUnit::ls, FlowUnit::m3s};

// The ids are the values method() returns; calculate also looks up the method's name by them.
const std::vector<ListOption>& methods() {
    static const std::vector<ListOption> list{{1, "住宅(概率法)"}, {2, "公建(当量法)"}};
    return list;
}

// The pressures typed with a unit of their own.
const char* const kPressures[] = {"S_水表水头损失", "S_最不利点工作压力"};

J initialState() {
    return J{{"S_压力主单位", ""},
             {"I_计算方法", 1},
             {"S_计算方法名称", ""},
             {"S_平均出流概率U0_百分之", ""},
             {"S_建筑系数", ""},
             {"S_最大卫生器具给水额定流量_ls", ""},
             {"B_有大便器延时自闭阀", false},
             {"I_管材id", -1},
             {"S_管材", ""},
             {"S_管径符号", ""},
             {"I_系统类型id", 101},
             {"S_系统类型", ""},
             {"S_海澄威廉系数", ""},
             {"S_局部水损_百分之", "30"},
             {"S_几何高差_m", ""},
             {"S_水表水头损失", ""},
             {"S_水表水头损失单位", "MPa"},
             {"S_最不利点工作压力", ""},
             {"S_最不利点工作压力单位", "MPa"},
             {"S_tmp管段名称", ""},
             {"S_tmp管段长度_m", ""},
             {"S_tmp管段当量", ""},
             {"I_总行数", 0}};
}

// S_起点所需压力_m repeats the required pressure in metres, whatever main pressure unit is chosen.
J initialResult() { return J{{"S_管路总水头损失", ""}, {"S_起点所需压力", ""}, {"S_起点所需压力_m", ""}}; }

// Whatever is not the integer 2 counts as method 1. calculate, viewOf and bookOptions all ask
// here, so the inputs shown, the formula used and the printed blocks cannot disagree.
long long method(const J& st) {
    const J& m = st["I_计算方法"];
    return m.is_number_integer() && m.get<long long>() == 2 ? 2 : 1;
}

// Overwrites the coefficient with the one listed for the material. The user may change it
// afterwards, and calculate uses the field, not the table. An id that is not found leaves the
// field as it is.
void materialReaction(ToolSession& s) {
    if (!s.state["I_管材id"].is_number_integer()) return;
    if (const nlohmann::json* row = findPipeRow(s, s.state["I_管材id"].get<long long>()))
        s.state["S_海澄威廉系数"] = pipeCellText(*row, pipecol::kHazenWilliams);
}

// Both tables are needed before a calculation: the pipe rows for material, diameters and
// coefficient, the U0 table for αc in the probability method.
void onData(ToolSession& s, const nlohmann::json& data) {
    loadPipeRows(s, data, "pipe-supply");
    loadU0AlphaTable(s, data);
}

// The material can be preset only once the pipe rows are loaded; otherwise its id is left as it
// was. Writing the state directly does not go through react, hence the explicit materialReaction,
// which fills in the coefficient.
void setDefaults(ToolSession& s) {
    J& st = s.state;
    st["S_平均出流概率U0_百分之"] = "2.5";
    st["S_建筑系数"] = "1.5";
    st["S_最大卫生器具给水额定流量_ls"] = "0.2";
    st["S_几何高差_m"] = "15";
    st["S_水表水头损失"] = "0.01";
    st["S_最不利点工作压力"] = "0.10";
    st["S_tmp管段名称"] = "1-2";
    st["S_tmp管段长度_m"] = "3";
    st["S_tmp管段当量"] = "4";
    if (!s.local["materials"].empty()) st["I_管材id"] = firstPipeId(s);
    materialReaction(s);
}

void react(ToolSession& s, const std::string& key) {
    if (key == "I_管材id") materialReaction(s);
}

// "1-2" is followed by "2-3": the next segment toward the start.
std::string nextSegmentName(const std::string& name) {
    // The whole name must match, so "A-1" comes back unchanged. Six digits at most keep stoll far
    // from overflow: "8-999999" still leads to "999999-1000000", and that name, with seven digits,
    // is then repeated as it is.
    static const std::regex numbered(R"((\d{1,6})-(\d{1,6}))");
    std::smatch m;
    if (!std::regex_match(name, m, numbered)) return name;
    return m[2].str() + "-" + std::to_string(std::stoll(m[2].str()) + 1);
}

// Shared by the add button and by calculate, so a name of blanks is refused in both places with
// the same message.
bool validName(ToolSession& s, const std::string& name) {
    if (!trim(name).empty()) return true;
    s.toast({"管段名称不能为空"});
    return false;
}

// entries pairs an input field with the row key it is stored under. computed names the eight
// values calculate writes for a row, so a new per-row value belongs there as well. accept may
// refer to kRows inside its own initializer because the lambda runs only later, when a row is
// added. added moves the name field on to the next segment.
const RowList kRows{
    .entries = {{"S_tmp管段名称", "S_管段名称"},
                {"S_tmp管段长度_m", "S_管段长度_m", "管段长度"},
                {"S_tmp管段当量", "S_管段当量", "管段当量"}},
    .computed = {"S_同时出流概率U_百分之", "S_设计秒流量_ls", "S_设计秒流量_m3s", "S_管径_mm", "S_流速_ms",
                 "S_单位长度水头损失_kpam", "S_管段水头损失_kpa", "S_累计水头损失_kpa"},
    .columns = {{"管段", "S_管段名称"},
                {"长度(m)", "S_管段长度_m"},
                {"当量Ng", "S_管段当量"},
                {"流量(L/s)", "S_设计秒流量_ls", true},
                {"管径", "S_管径_mm", false, -1,
                 [](const ToolSession& s, long long n) {
                     // A row that has not been sized yet shows an empty cell instead of the bare
                     // diameter symbol.
                     const std::string d = text(s.state, rowKey("S_管径_mm", n));
                     return view::text(rowKey("S_管径_mm", n), d.empty() ? "" : text(s.state, "S_管径符号") + d);
                 }},
                {"流速(m/s)", "S_流速_ms", true},
                {"单位水损(kPa/m)", "S_单位长度水头损失_kpam", true, 4},
                {"水损(kPa)", "S_管段水头损失_kpa", true},
                {"累计(kPa)", "S_累计水头损失_kpa", true}},
    .emptyMessage = "请先添加管段",
    .bookBlocks = {"管段列表"},
    .trimmed = true,
    .accept = [](ToolSession& s) { return validName(s, text(s.state, "S_tmp管段名称")) && checkRowEntries(s, kRows); },
    .added = [](ToolSession& s,
                long long) { s.state["S_tmp管段名称"] = nextSegmentName(trim(text(s.state, "S_tmp管段名称"))); },
};

bool valid(ToolSession& s, const char* label, const std::string& key, bool strict) {
    return validateInputs(s.toaster(), {{label, s.state[key]}}, strict);
}

// For values the calculation itself produced in MPa, so a failure is thrown, not reported as an
// input error. 0.002 MPa becomes 2 kPa.
std::string kpa(const std::string& mpa) {
    auto p = convertPressure("MPa", mpa);
    if (!p) throw CalcError("压力换算失败");
    return p->S_kpa;
}

// The inner diameter listed beside a nominal one.
std::string innerOf(const nlohmann::json& row, const std::string& diameter) {
    // The two lists are parallel: position k in one belongs to position k in the other. The
    // diameter is compared as text, so it must be spelled exactly as in the table.
    const auto sizes = pipeCellList(row, pipecol::kDiameters);
    const auto inner = pipeCellList(row, pipecol::kInnerDiameters);
    // Stops at the shorter list, so a diameter without an inner value falls through to the error
    // below.
    for (size_t k = 0; k < sizes.size() && k < inner.size(); ++k)
        if (sizes[k] == diameter) return inner[k];
    throw CalcError("管径" + diameter + "没有计算内径");
}

// Checks everything first, then sizes the segments in row order while adding up their losses, and
// last builds the required pressure. Input the user can correct gives a message and false; data
// that does not fit together throws CalcError.
bool calculate(ToolSession& s) {
    J& st = s.state;
    if (!requireRows(s, kRows)) return false;
    const long long rows = rowCount(s);
    clearRecord(s.result);
    // Just the fields of the chosen method are checked. The other method's fields are not on
    // screen, so an error there could not be corrected.
    const long long m = method(st);
    if (m == 1 && !valid(s, "平均出流概率U0", "S_平均出流概率U0_百分之", true)) return false;
    if (m == 2 &&
        (!valid(s, "建筑系数", "S_建筑系数", true) || !valid(s, "最大器具流量", "S_最大卫生器具给水额定流量_ls", true)))
        return false;
    if (!valid(s, "海威系数", "S_海澄威廉系数", true) || !valid(s, "局部水损", "S_局部水损_百分之", false) ||
        !valid(s, "几何高差", "S_几何高差_m", false) || !valid(s, "水表水头损失", "S_水表水头损失", false) ||
        !valid(s, "最不利点工作压力", "S_最不利点工作压力", true))
        return false;
    // Rows of an older saved form pass the same checks as typed ones.
    for (long long n = 1; n <= rows; ++n) {
        const std::string name = text(st, rowKey("S_管段名称", n));
        if (!validName(s, name) ||
            !validateInputs(s.toaster(), {{"管段" + name + "长度", st[rowKey("S_管段长度_m", n)]},
                                          {"管段" + name + "当量", st[rowKey("S_管段当量", n)]}}))
            return false;
    }

    // The stored id may no longer be among the loaded pipe rows. The calculation cannot go on
    // without the row, which supplies the symbol, the diameters and the inner diameters.
    const nlohmann::json* pipe =
        st["I_管材id"].is_number_integer() ? findPipeRow(s, st["I_管材id"].get<long long>()) : nullptr;
    if (!pipe) throw CalcError("所选管材已不在管道数据中");
    st["S_管材"] = pipeCellText(*pipe, pipecol::kName);
    st["S_管径符号"] = pipeCellText(*pipe, pipecol::kSymbol);
    const int system = static_cast<int>(st["I_系统类型id"].get<long long>());
    st["S_系统类型"] = textOf(supplySystemTypes(), system);
    st["S_计算方法名称"] = textOf(methods(), m);

    const std::string c = trim(text(st, "S_海澄威廉系数")), local = trim(text(st, "S_局部水损_百分之"));
    // αc depends on U0 alone, so one lookup serves the whole path. With method 2 it stays empty,
    // and storing it wipes the value of an earlier run with method 1.
    std::string alphaC;
    if (m == 1 && !alphaCAt(s, trim(text(st, "S_平均出流概率U0_百分之")), alphaC)) return false;
    st["S_对应于Uo的系数ac"] = alphaC;
    const std::string alpha = trim(text(st, "S_建筑系数"));
    const std::string largest = trim(text(st, "S_最大卫生器具给水额定流量_ls"));
    // A value that is not a boolean counts as no valve.
    const bool valve = st["B_有大便器延时自闭阀"].is_boolean() && st["B_有大便器延时自闭阀"].get<bool>();

    // Starts as "0" and not empty because it is pasted in front of "+" in the formula for the
    // first segment.
    std::string sumMpa = "0";
    for (long long n = 1; n <= rows; ++n) {
        const std::string name = text(st, rowKey("S_管段名称", n));
        const std::string length = trim(text(st, rowKey("S_管段长度_m", n)));
        const std::string ng = trim(text(st, rowKey("S_管段当量", n)));
        std::string q;
        if (m == 1) {
            // The limit belongs to the probability method: an Ng of 0.75 stops here but goes
            // through with method 2. The message names the segment so the user can find the row.
            if (std::strtod(ng.c_str(), nullptr) < 1) {
                s.toast({"出错：管段" + name + "卫生器具当量总数不应小于1！"});
                return false;
            }
            const ProbabilityFlow pf = probabilityFlow(alphaC, ng);
            st[rowKey("S_同时出流概率U_百分之", n)] = pf.u;
            q = pf.q;
        } else {
            // Clears the probability an earlier run with method 1 may have left on this row.
            st[rowKey("S_同时出流概率U_百分之", n)] = "";
            q = equivalentFlow(alpha, ng, largest, valve).q;
        }
        // Both branches deliver q in L/s. The m3/s form is what the diameter pick and the head
        // loss take: 0.5 L/s is 0.0005 m3/s.
        const FlowRecord flow = convertFlow("L/s", q);
        // The row number is the suffix that puts this flow on row n and keeps it apart from the
        // other segments.
        storeFlow(st, "S_设计秒流量", flow, kRowFlowUnits, std::to_string(n));

        // Chosen from the sizes of this material for the system type and the flow. When no choice
        // can be made, the reason is shown with the segment's name and the run ends.
        const Outcome<OptimalDiameter> picked = pickOptimalDiameter(*pipe, system, flow.S_m3s, true);
        if (!picked) {
            s.toast({"管段" + name + "：" + picked.error()});
            return false;
        }
        const OptimalDiameter& pick = *picked;
        // Takes the nominal diameter and, beside it, the inner one from the same pipe row. local
        // is the percentage as typed, 30 and not 0.30.
        const auto loss =
            supplyPipeHeadLoss(c, flow.S_m3s, pick.diameter, innerOf(*pipe, pick.diameter), length, local, true);
        if (!loss) throw CalcError("管段" + name + "水头损失计算失败");
        // The running total is kept in MPa and converted to kPa just for the table, so the
        // conversions do not feed back into the sum. It already includes this segment: losses of
        // 0.002 and 0.003 MPa show 2 and then 5 kPa.
        sumMpa = evaluateFormula(sumMpa + "+" + loss->totalLossMpa);
        st[rowKey("S_管径_mm", n)] = pick.diameter;
        st[rowKey("S_流速_ms", n)] = pick.velocity;
        st[rowKey("S_单位长度水头损失_kpam", n)] = kpa(loss->unitLossMpa);
        st[rowKey("S_管段水头损失_kpa", n)] = kpa(loss->totalLossMpa);
        st[rowKey("S_累计水头损失_kpa", n)] = kpa(sumMpa);
    }

    // This and the loop below must come before the sum, which reads the _mh2o forms they store.
    if (!storePressure(s, "S_管路总水头损失", "MPa", sumMpa)) return false;
    for (const char* key : kPressures)
        if (!storePressure(s, key, text(st, std::string(key) + "单位"), trim(text(st, key)))) return false;
    // All four terms are in metres of water. A height of 15 m, a path loss of 2 m, 1 m for the
    // meter and 10 m at the outlet give 28 m.
    const std::string h =
        evaluateFormula(trim(text(st, "S_几何高差_m")) + "+" + text(st, "S_管路总水头损失_mh2o") + "+" +
                        text(st, "S_水表水头损失_mh2o") + "+" + text(st, "S_最不利点工作压力_mh2o"));
    if (!storeHead(s, "S_起点所需压力", h)) return false;

    formatResults(st, s.result);
    // Taken straight from h, so this figure is in metres even when the main unit is another one.
    s.result["S_起点所需压力_m"] = formatNumber(h);
    return true;
}

J unitOptions() {
    J out = J::array();
    for (const auto& u : pressureMainUnits()) out.push_back({u.value, u.text});
    return out;
}

// The method decides which inputs appear. Hidden ones keep their values in the state, so switching
// back finds them again.
J viewOf(const ToolSession& s) {
    using namespace view;
    const J& st = s.state;
    const long long m = method(st);
    J params = J::array();
    params.push_back(row({label("计算方法：", 0), select(s, "I_计算方法", optionsOf(methods()))}));
    if (m == 1) {
        params.push_back(row({label("平均出流概率U0：", 0), input(s, "S_平均出流概率U0_百分之", "住宅干管的加权平均值"),
                              unit("%", 2, 66)}));
    } else {
        params.push_back(row({label("建筑系数：", 0), input(s, "S_建筑系数", "α，办公楼1.5、医院2.0、宾馆2.5")}));
        params.push_back(
            row({label("最大器具流量：", 0), input(s, "S_最大卫生器具给水额定流量_ls", ""), unit("L/s", 2, 66)}));
        params.push_back(row({check(s, "B_有大便器延时自闭阀", "有大便器延时自闭阀")}));
    }
    params.push_back(row({label("给水管材：", 0), select(s, "I_管材id", materialOptions(s))}));
    // Offers the first two system types, so the order of supplySystemTypes() matters here.
    params.push_back(row({label("系统类型：", 0),
                          select(s, "I_系统类型id", optionsOf({supplySystemTypes()[0], supplySystemTypes()[1]}))}));
    // The values are strings from "1" to "100", in the same form as the "30" in initialState; 0 %
    // cannot be chosen.
    J localOptions = J::array();
    for (int i = 1; i <= 100; ++i) localOptions.push_back({std::to_string(i), std::to_string(i) + "%"});
    params.push_back(row({label("海威系数：", 0), input(s, "S_海澄威廉系数", "请输入海澄-威廉系数"),
                          label("局部水损：", 1), select(s, "S_局部水损_百分之", localOptions, false, 2, 66)}));
    params.push_back(
        row({label("几何高差：", 0), input(s, "S_几何高差_m", "起点至最不利配水点的高差"), unit("m", 2, 66)}));
    const J units = unitOptions();
    params.push_back(row({label("水表水头损失：", 0), input(s, "S_水表水头损失", "入户水表0.01MPa，引入管水表0.03MPa"),
                          select(s, "S_水表水头损失单位", units, false, 2, 66)}));
    params.push_back(row({label("最不利点工作压力：", 0), input(s, "S_最不利点工作压力", "见GB 50015表3.2.12"),
                          select(s, "S_最不利点工作压力单位", units, false, 2, 66)}));
    // These three fields hold the segment about to be added. The button's "add" reaches
    // rowListAction through act, which copies them into a row by way of kRows.
    params.push_back(row({label("管段名称：", 0), input(s, "S_tmp管段名称", "如1-2，自最不利点起")}));
    params.push_back(row({label("管段长度：", 0), input(s, "S_tmp管段长度_m", ""), unit("m", 2, 66)}));
    params.push_back(row({label("管段当量：", 0), input(s, "S_tmp管段当量", "累计给水当量Ng"), unit("当量", 2, 66),
                          button("添 加", "add")}));

    const J table = rowListTable(s, kRows);

    const std::string mainUnit = pressureUnitLabel(text(st, "S_压力主单位"));
    std::vector<ResultRow> rows{{"管路总水头损失：", "S_管路总水头损失", mainUnit},
                                {"起点所需压力：", "S_起点所需压力", mainUnit}};
    // With mH2O as main unit the row above already gives the figure in metres.
    if (text(st, "S_压力主单位") != "mH2O") rows.push_back({"起点所需压力：", "S_起点所需压力_m", "m"});
    return J{{"params", params},
             {"tables", J::array({table})},
             {"results", resultRows(s, rows, {.label = 0, .unitMinWidth = 66})}};
}

}  // namespace

const ToolDef& tool1010() {
    static const ToolDef def{
        .id = 1010,
        .title = "给水最不利管路",
        .category = 1,
        .hint = "逐段计算最不利管路的流量、管径、水头损失及起点所需压力",
        .initials = "gszblgl",
        .items = {{"datebase", "pipe"}, {"datebase", "U0_ac"}},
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
                // Picks the printed blocks: the chosen method's block gets DeleteSignOnly and the
                // other DeleteAll. The probability lines repeat once per segment for dwellings and
                // zero times otherwise, and the valve block needs method 2 as well as the tick.
                const bool dwellings = method(s.state) == 1;
                BookOptions o;
                o.repeat = rowListRepeats(s, kRows);
                o.repeat.emplace_back("概率列表", dwellings ? static_cast<int>(rowCount(s)) : 0);
                o.remove = {
                    {"住宅概率法", dwellings ? "DeleteSignOnly" : "DeleteAll"},
                    {"公建当量法", dwellings ? "DeleteAll" : "DeleteSignOnly"},
                    {"有大便器自闭阀",
                     !dwellings && s.state.value("B_有大便器延时自闭阀", false) ? "DeleteSignOnly" : "DeleteAll"}};
                // Four decimals, as in the table column for the same value.
                o.special = {{"单位长度水头损失_kpam", 4}};
                o.asStored = {"管段名称",         "管段长度_m",
                              "管段当量",         "管径_mm",
                              "海澄威廉系数",     "局部水损_百分之",
                              "几何高差_m",       "水表水头损失",
                              "最不利点工作压力", "平均出流概率U0_百分之",
                              "建筑系数",         "最大卫生器具给水额定流量_ls"};
                // αc and U enter the next printed line, H2 in metres the sum of H.
                o.digits = {{"系数ac", 6}, {"同时出流概率U", 6}, {"管路总水头损失_mh2o", 6}};
                return o;
            },
        .view = viewOf,
        .textFields = {"S_平均出流概率U0_百分之", "S_建筑系数", "S_最大卫生器具给水额定流量_ls", "S_海澄威廉系数",
                       "S_几何高差_m", "S_水表水头损失", "S_最不利点工作压力", "S_tmp管段长度_m", "S_tmp管段当量"},
        .entryFields = rowEntryFields(kRows),
    };
    return def;
}

}  // namespace aq
