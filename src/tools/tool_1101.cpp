// Head of a domestic booster pump: geometric height, pipe and meter losses,
// the pressure needed at the worst outlet less what the suction side brings,
// plus a margin added or multiplied.

#include "calc/decimal.h"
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

// The pressure inputs, typed in a unit of their own.
const char* const kPressures[] = {"S_管路水头损失", "S_水表水头损失", "S_最不利点工作压力", "S_吸水端可利用水压"};

// value is what the select stores in I_富余方式; text labels the choice and is stored as its name for
// the book.
struct Margin {
    long long value;
    const char* text;
};
// calculate takes the name by position, [0] for adding and [1] for multiplying, so the order
// matters as well as the values.
const Margin kMargins[] = {{1, "附加富余水头"}, {2, "乘以安全系数"}};

J initialState() {
    return J{{"S_压力主单位", ""},       {"S_几何高差_m", ""},
             {"S_管路水头损失", ""},     {"S_管路水头损失单位", "mH2O"},
             {"S_水表水头损失", ""},     {"S_水表水头损失单位", "MPa"},
             {"S_最不利点工作压力", ""}, {"S_最不利点工作压力单位", "MPa"},
             {"S_吸水端可利用水压", ""}, {"S_吸水端可利用水压单位", "mH2O"},
             {"I_富余方式", 1},          {"S_富余水头_m", ""},
             {"S_安全系数", ""}};
}

// Both margins get a value, so changing the mode does not open an empty field. An added head of 0
// leaves the calculated head unchanged; a factor of 1.05 raises it by 5 %.
void setDefaults(ToolSession& s) {
    J& st = s.state;
    st["S_几何高差_m"] = "45";
    st["S_管路水头损失"] = "8";
    st["S_水表水头损失"] = "0.01";
    st["S_最不利点工作压力"] = "0.10";
    st["S_吸水端可利用水压"] = "0";
    st["S_富余水头_m"] = "0";
    st["S_安全系数"] = "1.05";
}

J initialResult() { return J{{"S_计算扬程", ""}, {"S_水泵设计扬程", ""}, {"S_水泵设计扬程_m", ""}}; }

// A value that is not an integer gives 0. The callers only ask whether the mode is 2, so 0 works
// like 1 and the margin is added.
long long marginMode(const J& st) {
    const J& m = st["I_富余方式"];
    return m.is_number_integer() ? m.get<long long>() : 0;
}

// One field, one check: the first failure is the one the user sees.
bool valid(ToolSession& s, const char* label, const std::string& key, bool strict) {
    return validateInputs(s.toaster(), {{label, s.state[key]}}, strict);
}

// The typed value in metres of water, MPa and kPa.
bool storeTyped(ToolSession& s, const std::string& key) {
    // The unit sits under the field's own key plus 单位, so a new pressure input needs both keys in
    // initialState.
    return storePressure(s, key, text(s.state, key + "单位"), trim(text(s.state, key)));
}

// Checks the inputs, brings the pressures to metres of water, forms the head without margin and
// then applies the margin. A false return leaves the design head uncalculated.
bool calculate(ToolSession& s) {
    J& st = s.state;
    clearRecord(s.result);
    const long long mode = marginMode(st);
    if (!valid(s, "几何高差", "S_几何高差_m", false) || !valid(s, "管路水头损失", "S_管路水头损失", false) ||
        !valid(s, "水表水头损失", "S_水表水头损失", false) ||
        !valid(s, "最不利点工作压力", "S_最不利点工作压力", true) ||
        !valid(s, "吸水端可利用水压", "S_吸水端可利用水压", false))
        return false;
    // Just the margin in use is checked; the other field is not shown and may hold anything.
    if (mode != 2 && !valid(s, "富余水头", "S_富余水头_m", false)) return false;
    if (mode == 2) {
        if (!valid(s, "安全系数", "S_安全系数", true)) return false;
        // Exactly 1 passes and means no margin. A smaller factor would put the design head below
        // the calculated one: 0.95 on 64 m gives 60.8 m.
        if (Decimal(trim(text(st, "S_安全系数"))) < Decimal("1")) {
            s.toast({"安全系数不应小于1"});
            return false;
        }
    }

    // Has to run before the lines below, which read the _mh2o forms it stores.
    for (const char* key : kPressures)
        if (!storeTyped(s, key)) return false;
    const std::string z = trim(text(st, "S_几何高差_m"));
    const std::string h1 = text(st, "S_管路水头损失_mh2o"), h2 = text(st, "S_水表水头损失_mh2o");
    const std::string hs = text(st, "S_最不利点工作压力_mh2o"), h0 = text(st, "S_吸水端可利用水压_mh2o");

    st["S_总水头损失_mh2o"] = evaluateFormula(h1 + "+" + h2);
    // Metres throughout; the suction side's pressure is what the pump need not supply. 45 m of
    // height, 8 m of pipe loss, 1 m for the meter and 10 m at the outlet, less 0, give 64 m.
    const std::string hb = evaluateFormula(z + "+" + h1 + "+" + h2 + "+" + hs + "-" + h0);
    st["S_计算扬程_mh2o"] = hb;
    // Zero is refused as well as a negative head. With 5+1+1+10-20 = -3 the suction side covers
    // the need by itself, and a margin on top would only produce a meaningless pump head.
    if (!(Decimal(hb) > Decimal())) {
        s.toast({"计算扬程不大于0，吸水端水压已满足要求，无需加压"});
        return false;
    }
    // From 64 m a factor of 1.05 gives 67.2 m, while an added 2 m gives 66 m.
    const std::string h = mode == 2 ? evaluateFormula(hb + "*" + trim(text(st, "S_安全系数")))
                                    : evaluateFormula(hb + "+" + trim(text(st, "S_富余水头_m")));
    if (!storeHead(s, "S_计算扬程", hb) || !storeHead(s, "S_水泵设计扬程", h)) return false;

    st["S_富余方式名称"] = mode == 2 ? kMargins[1].text : kMargins[0].text;
    formatResults(st, s.result);
    // Metres whatever the main unit, from the same h that was stored above.
    s.result["S_水泵设计扬程_m"] = formatNumber(h);
    return true;
}

J unitOptions() {
    J out = J::array();
    for (const auto& u : pressureMainUnits()) out.push_back({u.value, u.text});
    return out;
}

// Shows one margin field at a time, chosen by the same mode test as calculate, so the field on
// screen is the one that counts.
J viewOf(const ToolSession& s) {
    using namespace view;
    const J& st = s.state;
    const J units = unitOptions();
    J margins = J::array();
    for (const auto& m : kMargins) margins.push_back({m.value, m.text});

    J params = J::array();
    params.push_back(
        row({label("几何高差：", 0), input(s, "S_几何高差_m", "最不利配水点与吸水池最低水位高差"), unit("m", 2, 66)}));
    // Appends to params when called, so the order of the calls below is the order on screen. The
    // unit select is bound to the key that storeTyped reads.
    auto pressureRow = [&](const char* text, const std::string& key, const char* placeholder) {
        params.push_back(
            row({label(text, 0), input(s, key, placeholder), select(s, key + "单位", units, false, 2, 66)}));
    };
    pressureRow("管路水头损失：", "S_管路水头损失", "吸水管和出水管沿程及局部损失");
    pressureRow("水表水头损失：", "S_水表水头损失", "入户水表0.01MPa，引入管水表0.03MPa");
    pressureRow("最不利点工作压力：", "S_最不利点工作压力", "见GB 50015表3.2.12");
    pressureRow("吸水端可利用水压：", "S_吸水端可利用水压", "水池吸水填0");
    params.push_back(row({label("富余方式：", 0), select(s, "I_富余方式", margins)}));
    if (marginMode(st) == 2) params.push_back(row({label("安全系数：", 0), input(s, "S_安全系数", "1.05~1.10")}));
    else params.push_back(row({label("富余水头：", 0), input(s, "S_富余水头_m", "可为0"), unit("m", 2, 66)}));

    const std::string mainUnit = text(st, "S_压力主单位");
    std::vector<ResultRow> rows{{"计算扬程：", "S_计算扬程", pressureUnitLabel(mainUnit)},
                                {"水泵设计扬程：", "S_水泵设计扬程", pressureUnitLabel(mainUnit)}};
    // Pump catalogues give the head in metres; in mH2O the row above says it already.
    if (mainUnit != "mH2O") rows.push_back({"水泵设计扬程：", "S_水泵设计扬程_m", "m"});
    return J{{"params", params}, {"results", resultRows(s, rows, {.label = 0, .unitMinWidth = 66})}};
}

}  // namespace

const ToolDef& tool1101() {
    static const ToolDef def{
        .id = 1101,
        .title = "水泵扬程计算",
        .category = 11,
        .hint = "计算生活给水加压水泵所需扬程",
        .initials = "sbycjs",
        .initialState = initialState,
        .initialResult = initialResult,
        .setDefaults = setDefaults,
        .calculate = calculate,
        .bookOptions =
            [](const ToolSession& s) {
                BookOptions o;
                // The same test as in calculate, so the printed formula is the one that was used.
                // The margin in use gets DeleteSignOnly, the other DeleteAll.
                const bool added = marginMode(s.state) != 2;
                o.remove = {{"附加富余水头", added ? "DeleteSignOnly" : "DeleteAll"},
                            {"乘以安全系数", added ? "DeleteAll" : "DeleteSignOnly"}};
                // Typed values and their exact conversions, so that the sums below add up as printed.
                o.asStored = {"几何高差_m",       "管路水头损失", "水表水头损失", "最不利点工作压力",
                              "吸水端可利用水压", "富余水头_m",   "安全系数"};
                // Hb enters the line of H.
                o.digits = {{"计算扬程_mh2o", 17}};
                return o;
            },
        .view = viewOf,
        .textFields = {"S_几何高差_m", "S_管路水头损失", "S_水表水头损失", "S_最不利点工作压力", "S_吸水端可利用水压",
                       "S_富余水头_m", "S_安全系数"},
    };
    return def;
}

}  // namespace aq
