// Dynamic pressure an indoor hydrant outlet needs for its nozzle to throw the
// required solid water column through its hose, checked against the code's
// least and greatest outlet pressures.
#include "calc/decimal.h"
#include "calc/errors.h"
#include "calc/evaluator.h"
#include "calc/format.h"
#include "calc/units.h"
#include "tools/pressure_head.h"
#include "tools/registry.h"
#include "tools/result_rows.h"
#include "tools/view.h"

namespace aq {
namespace {

using J = nlohmann::ordered_json;

// One kind of place with its two requirements. The column only fills an input that the user may
// then change, while the least pressure is read straight from here by calculate. The numbers are
// text so that they can go into the state and into Decimal unchanged.
struct Place {
    long long value;
    const char* text;
    const char* column;    // solid water column Hm, m
    const char* leastMpa;  // least outlet dynamic pressure
};
const Place kPlaces[] = {{1, "高层建筑、厂房、库房和室内净空高度超过8m的民用建筑等场所", "13", "0.35"},
                         {2, "其他场所", "10", "0.25"}};

// Gives null for an id that is not an integer or not listed. The pointer goes to a static array,
// so it stays valid.
const Place* findPlace(const J& id) {
    if (!id.is_number_integer()) return nullptr;
    for (const auto& p : kPlaces)
        if (p.value == id.get<long long>()) return &p;
    return nullptr;
}

// The nozzle and hose ids start at -1, and their coefficients stay blank until a reaction copies
// them from the chosen row.
J initialState() {
    return J{{"S_压力主单位", ""},
             {"I_场所类型id", 1},
             {"S_场所类型", ""},
             {"S_充实水柱_m", ""},
             {"I_水枪id", -1},
             {"S_水枪喷嘴直径_mm", ""},
             {"S_水枪系数B", ""},
             {"S_阻力系数φ", ""},
             {"I_水带id", -1},
             {"S_水带", ""},
             {"S_水带阻力系数Az", ""},
             {"S_水带长度_m", ""},
             {"S_栓口水头损失_mh2o", ""},
             {"S_单支水枪最小流量_ls", "5"}};
}

// The pressure keys carry no unit suffix, unlike the state, which holds each pressure under _mpa,
// _mh2o and _kpa. The unit shown beside them comes from S_压力主单位.
J initialResult() {
    return J{{"S_水枪射流量_ls", ""}, {"S_水枪喷嘴压力", ""}, {"S_水带水头损失", ""},
             {"S_栓口所需压力", ""},  {"S_规范最低动压", ""}, {"S_设计栓口动压", ""}};
}

const nlohmann::json& rowsOf(const ToolSession& s, const char* table) {
    // A static empty array lets the function return a reference even when the table was not
    // loaded, so callers can loop over the result without a check.
    static const nlohmann::json none = nlohmann::json::array();
    auto it = s.local.find(table);
    return it == s.local.end() ? none : *it;
}

// Takes the first row whose leading cell equals the id. The pointer leads into s.local and must
// not be kept across onData, which replaces the tables.
const nlohmann::json* findRow(const ToolSession& s, const char* table, const J& id) {
    if (!id.is_number_integer()) return nullptr;
    for (const auto& r : rowsOf(s, table))
        if (r.is_array() && !r.empty() && r[0] == id.get<long long>()) return &r;
    return nullptr;
}

// The preferred row when the table has it, else the table's first.
long long defaultId(const ToolSession& s, const char* table, long long preferred) {
    // Without the preferred row the first one is used, provided its id is an integer. Otherwise
    // the result is -1, for which the reactions normally find no row and so leave their fields
    // alone.
    if (findRow(s, table, preferred)) return preferred;
    const auto& rows = rowsOf(s, table);
    return !rows.empty() && rows[0].is_array() && !rows[0].empty() && rows[0][0].is_number_integer()
               ? rows[0][0].get<long long>()
               : -1;
}

// Returns text cells only. A cell holding a number, or a column beyond the end of the row, gives
// an empty string, so the tables must store their coefficients as text.
std::string cell(const nlohmann::json& row, size_t col) {
    return col < row.size() && row[col].is_string() ? row[col].get<std::string>() : std::string();
}

void onData(ToolSession& s, const nlohmann::json& data) {
    // Handles each table on its own, so a missing nozzle table does not keep the hoses from
    // loading. On failure an empty array replaces whatever was there before.
    auto keep = [&](const char* item, const char* table, const char* failure) {
        auto it = data.find(item);
        if (it != data.end() && it->is_array() && !it->empty()) {
            s.local[table] = *it;
        } else {
            s.local[table] = nlohmann::json::array();
            s.toast({failure});
        }
    };
    keep("datebase_FireNozzle", "nozzles", "出错：获取水枪数据失败！");
    keep("datebase_FireHose", "hoses", "出错：获取水带数据失败！");
}

void placeReaction(ToolSession& s) {
    // Replaces a column the user has typed whenever the place changes.
    if (const Place* p = findPlace(s.state["I_场所类型id"])) s.state["S_充实水柱_m"] = p->column;
}

// Copies the coefficients into the state, where calculate reads them; it does not go back to the
// nozzle table.
void nozzleReaction(ToolSession& s) {
    const nlohmann::json* r = findRow(s, "nozzles", s.state["I_水枪id"]);
    if (!r) return;
    s.state["S_水枪喷嘴直径_mm"] = cell(*r, 1);
    s.state["S_水枪系数B"] = cell(*r, 2);
    s.state["S_阻力系数φ"] = cell(*r, 3);
}

// Uses the first and third columns after the id; the second is not read.
void hoseReaction(ToolSession& s) {
    const nlohmann::json* r = findRow(s, "hoses", s.state["I_水带id"]);
    if (!r) return;
    s.state["S_水带"] = cell(*r, 1);
    s.state["S_水带阻力系数Az"] = cell(*r, 3);
}

void react(ToolSession& s, const std::string& key) {
    if (key == "I_场所类型id") placeReaction(s);
    else if (key == "I_水枪id") nozzleReaction(s);
    else if (key == "I_水带id") hoseReaction(s);
}

// Each id is written before its reaction runs, because the reaction looks the row up through the
// state. The order of the three pairs does not matter.
void setDefaults(ToolSession& s) {
    J& st = s.state;
    st["I_场所类型id"] = 1;
    placeReaction(s);
    st["I_水枪id"] = defaultId(s, "nozzles", 3);
    nozzleReaction(s);
    st["I_水带id"] = defaultId(s, "hoses", 2);
    hoseReaction(s);
    st["S_水带长度_m"] = "25";
    st["S_栓口水头损失_mh2o"] = "2";
    st["S_单支水枪最小流量_ls"] = "5";
}

// Checks one field, so that calculate can chain the calls with || and stop at the first failure
// with a single message.
bool valid(ToolSession& s, const char* label, const char* key, bool strict) {
    return validateInputs(s.toaster(), {{label, s.state[key]}}, strict);
}

// Copies a pressure in all three units at once, so the target never mixes figures from two
// sources.
void copyPressure(J& st, const std::string& to, const std::string& from) {
    for (const char* suffix : {"_mpa", "_mh2o", "_kpa"}) st[to + suffix] = st[from + suffix];
}

// Runs from the water column to the nozzle pressure and jet flow, applies the minimum flow, then
// adds the hose and outlet losses and compares the sum with the code's least pressure. Each step
// uses the one before it, so the order cannot change.
bool calculate(ToolSession& s) {
    J& st = s.state;
    clearRecord(s.result);
    if (!valid(s, "充实水柱", "S_充实水柱_m", true) || !valid(s, "水枪系数B", "S_水枪系数B", true) ||
        !valid(s, "阻力系数φ", "S_阻力系数φ", true) || !valid(s, "水带阻力系数Az", "S_水带阻力系数Az", true) ||
        !valid(s, "水带长度", "S_水带长度_m", true) || !valid(s, "栓口水头损失", "S_栓口水头损失_mh2o", false))
        return false;
    const Place* place = findPlace(st["I_场所类型id"]);
    // An unlisted place is an exception rather than a message, since the user picks it from a
    // fixed list and does not type it.
    if (!place) throw CalcError("场所类型无效");

    // Trimmed because these texts are joined into formula strings below.
    const std::string hm = trim(text(st, "S_充实水柱_m")), b = trim(text(st, "S_水枪系数B"));
    const std::string phi = trim(text(st, "S_阻力系数φ")), az = trim(text(st, "S_水带阻力系数Az"));
    const std::string ld = trim(text(st, "S_水带长度_m")), hk = trim(text(st, "S_栓口水头损失_mh2o"));

    // For a column of 13 m this is 1.19 + 80 * 0.13^4, about 1.2128.
    const std::string af = evaluateFormula("1.19+80*(0.01*" + hm + ")**4");
    st["S_系数αf"] = af;
    const std::string den = evaluateFormula("1-" + phi + "*" + af + "*" + hm);
    // The nozzle formula divides by this term, which shrinks as the column grows. With φ = 0.01,
    // 13 m leaves about 0.842, but 45 m gives about -1.01, which would turn the pressure negative.
    if (!(Decimal(den) > Decimal())) {
        s.toast({"充实水柱过大，超出水枪喷嘴压力公式的适用范围"});
        return false;
    }
    const std::string hq0 = evaluateFormula(af + "*" + hm + "/" + den);
    // The jet flow follows from q² = B·H. With φ = 0.01 and a 13 m column, H is about 18.72 mH2O;
    // B = 1.5 then gives about 5.3 L/s.
    const std::string q0 = evaluateFormula("(" + b + "*" + hq0 + ")**0.5");
    st["S_计算喷嘴压力_mh2o"] = hq0;
    st["S_计算射流量_ls"] = q0;

    const std::string qmin = trim(text(st, "S_单支水枪最小流量_ls"));
    // A minimum of 0 is the choice for no check and switches the comparison off. A flow equal to
    // the minimum is not raised.
    const bool raised = Decimal(qmin) != Decimal() && Decimal(q0) < Decimal(qmin);
    st["B_按最小流量"] = raised;
    const std::string q = raised ? qmin : q0;
    // The same relation solved for pressure, so that it matches the raised flow. With B = 0.8,
    // 18.72 mH2O gives only 3.87 L/s; at 5 L/s the nozzle needs 25 / 0.8 = 31.25 mH2O.
    const std::string hq = raised ? evaluateFormula(qmin + "**2/" + b) : hq0;
    st["S_水枪射流量_ls"] = q;

    // Uses the flow after the minimum was applied, so raising the flow also raises the hose loss.
    // With Az = 0.01 and 25 m of hose, 5 L/s costs 0.01 * 25 * 25 = 6.25 mH2O.
    const std::string hd = evaluateFormula(az + "*" + ld + "*" + q + "**2");
    const std::string hxh = evaluateFormula(hq + "+" + hd + "+" + hk);
    // Comes before the comparison with the code's minimum, which reads the outlet pressure back
    // from the state in MPa.
    if (!storeHead(s, "S_水枪喷嘴压力", hq) || !storeHead(s, "S_水带水头损失", hd) ||
        !storeHead(s, "S_栓口所需压力", hxh))
        return false;

    auto least = convertPressure("MPa", place->leastMpa);
    if (!least) {
        s.toast({"出错：压力换算失败"});
        return false;
    }
    // The MPa figure is the table's own text, and only the other two units come from the
    // conversion.
    st["S_规范最低动压_mpa"] = place->leastMpa;
    st["S_规范最低动压_mh2o"] = least->S_mh2o;
    st["S_规范最低动压_kpa"] = least->S_kpa;

    // The larger of the two pressures becomes the design value: 0.31 MPa at a place that requires
    // 0.35 is raised to 0.35. When they are equal the calculated one is kept.
    const bool atLeast = Decimal(text(st, "S_栓口所需压力_mpa")) < Decimal(place->leastMpa);
    st["B_按最低动压"] = atLeast;
    copyPressure(st, "S_设计栓口动压", atLeast ? "S_规范最低动压" : "S_栓口所需压力");
    const Decimal design(text(st, "S_设计栓口动压_mpa"));
    // Exactly 0.50 still passes, and exactly 0.70 does not yet call for a pressure reducer. At
    // 0.72 both flags report, and the note carries both remarks.
    st["B_不大于050"] = design <= Decimal("0.50");
    st["B_需设减压装置"] = design > Decimal("0.70");
    st["S_场所类型"] = place->text;

    std::string note;
    auto add = [&](const std::string& t) { note += (note.empty() ? "" : "；") + t; };
    if (raised) add("水枪计算射流量小于单支水枪最小流量，按" + qmin + "L/s计算");
    if (atLeast) add(std::string("栓口计算压力小于规范最低动压") + place->leastMpa + "MPa，按最低动压取值");
    if (!st["B_不大于050"].get<bool>()) add("栓口动压大于0.50MPa，不符合第7.4.12条");
    if (st["B_需设减压装置"].get<bool>()) add("栓口动压大于0.70MPa，必须设置减压装置");
    // A long hose only adds a remark; its loss is already in the calculated pressure.
    if (Decimal(ld) > Decimal("25")) add("水带长度不宜超过25m");
    st["S_校核说明"] = note.empty() ? "满足要求" : note;

    // Formats from the state, so it follows the last write to it.
    formatResults(st, s.result);
    return true;
}

J viewOf(const ToolSession& s) {
    using namespace view;
    const J& st = s.state;
    J places = J::array(), nozzles = J::array(), hoses = J::array();
    for (const auto& p : kPlaces) places.push_back({p.value, p.text});
    for (const auto& r : rowsOf(s, "nozzles")) nozzles.push_back({r[0], cell(r, 1) + "mm"});
    for (const auto& r : rowsOf(s, "hoses")) hoses.push_back({r[0], cell(r, 1)});
    // The values are text because the state holds the minimum flow as text, and 0 is the one that
    // makes calculate skip the check.
    const J least = J::array({{"0", "不校核"}, {"2.5", "2.5 L/s"}, {"5", "5 L/s"}});

    J params = J::array();
    params.push_back(row({label("场所类型：", 0), select(s, "I_场所类型id", places)}));
    params.push_back(row({label("充实水柱：", 0), input(s, "S_充实水柱_m", ""), unit("m", 2, 66)}));
    params.push_back(row({label("水枪喷嘴：", 0), select(s, "I_水枪id", nozzles)}));
    // B and φ belong to the chosen nozzle, so they are shown locked and change through
    // nozzleReaction.
    params.push_back(row(
        {label("系数B：", 0), input(s, "S_水枪系数B", "", true), label("φ：", 2), input(s, "S_阻力系数φ", "", true)}));
    params.push_back(row(
        {label("水带：", 0), select(s, "I_水带id", hoses), label("Az：", 2), input(s, "S_水带阻力系数Az", "", true)}));
    params.push_back(row({label("水带长度：", 0), input(s, "S_水带长度_m", "不宜超过25"), unit("m", 2, 66)}));
    params.push_back(row({label("栓口水头损失：", 0), input(s, "S_栓口水头损失_mh2o", "可取2"), unit("mH2O", 2, 66)}));
    params.push_back(row({label("单支水枪最小流量：", 0), select(s, "S_单支水枪最小流量_ls", least)}));

    const std::string mainUnit = pressureUnitLabel(text(st, "S_压力主单位"));
    // The design pressure is marked when it exceeds 0.50 MPa. Before any calculation the flag is
    // absent, and the default of true leaves the line unmarked.
    const J results =
        resultRows(s,
                   {{"水枪射流量：", "S_水枪射流量_ls", "L/s"},
                    {"水枪喷嘴压力：", "S_水枪喷嘴压力", mainUnit},
                    {"水带水头损失：", "S_水带水头损失", mainUnit},
                    {"栓口计算压力：", "S_栓口所需压力", mainUnit},
                    {"规范最低动压：", "S_规范最低动压", mainUnit},
                    {"设计栓口动压：", "S_设计栓口动压", mainUnit, st.value("B_不大于050", true) == false}},
                   {.label = 0, .unitMinWidth = 66});
    // The line explains the results; it goes when they are cleared.
    const bool shown = !text(s.result, "S_设计栓口动压").empty();
    return J{{"params", params},
             {"results", results},
             {"description", {{"key", "S_校核说明"}, {"text", shown ? text(st, "S_校核说明") : ""}}}};
}

}  // namespace

// Built on the first call and shared from then on. B, φ and Az are not among the textFields,
// because they come from the tables.
const ToolDef& tool5001() {
    static const ToolDef def{
        .id = 5001,
        .title = "室内消火栓栓口压力",
        .category = 5,
        .hint = "计算室内消火栓栓口所需动压并按规范校核",
        .initials = "snxhssykl",
        .items = {{"datebase", "FireNozzle"}, {"datebase", "FireHose"}},
        .initialState = initialState,
        .initialResult = initialResult,
        .onData = onData,
        .setDefaults = setDefaults,
        .calculate = calculate,
        .react = react,
        .bookOptions =
            [](const ToolSession& s) {
                BookOptions o;
                o.special = {
                    {"水枪喷嘴直径", 0}, {"水枪系数B", 3}, {"阻力系数φ", 4}, {"水带阻力系数Az", 5}, {"系数αf", 4}};
                // Both flags default to false, so a state that has not been calculated is treated
                // as neither raised nor held at the least pressure.
                const bool raised = s.state.value("B_按最小流量", false), least = s.state.value("B_按最低动压", false);
                // The last two entries are opposites: the book keeps either the line for the least
                // pressure or the one for the calculated pressure, never both.
                o.remove = {{"按最小流量", raised ? "DeleteSignOnly" : "DeleteAll"},
                            {"按最低动压", least ? "DeleteSignOnly" : "DeleteAll"},
                            {"按计算压力", least ? "DeleteAll" : "DeleteSignOnly"}};
                o.asStored = {"充实水柱_m", "水带长度_m", "栓口水头损失_mh2o", "单支水枪最小流量_ls",
                              "规范最低动压_mpa"};
                // Nozzle pressure, jet flow and hose loss enter the lines after their own.
                o.digits = {{"喷嘴压力_mh2o", 6}, {"射流量_ls", 6}, {"水带水头损失_mh2o", 6}};
                return o;
            },
        .view = viewOf,
        .textFields = {"S_充实水柱_m", "S_水带长度_m", "S_栓口水头损失_mh2o"},
    };
    return def;
}

}  // namespace aq
