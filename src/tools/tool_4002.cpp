// Gravity roof rainwater: the hanging pipe, part-full by Manning, not below its
// minimum size, and the stack from the stack-capacity table, not smaller than
// the hanging pipe.
#include <cctype>

#include "calc/decimal.h"
#include "calc/format.h"
#include "calc/pipes.h"
#include "calc/units.h"
#include "tools/pipe_form.h"
#include "tools/registry.h"
#include "tools/view.h"

namespace aq {
namespace {

using J = nlohmann::ordered_json;

// Stack table columns.
constexpr int kClass = 1, kDiameter = 2, kDesignation = 3, kCapacity = 4;

// What the material's diameter symbol decides; fixed by the rules for
// gravity roof rainwater, not by the tables.
struct MaterialClass {
    // Matched against the kClass column of the stack table, so these ids and the table must agree.
    int id;
    const char* name;
    const char* minSlope;     // ‰
    const char* minDiameter;  // hanging pipes and stacks, listed size
    // Passed to checkVelocityRule as the rule to apply for this class.
    int velocityRule;
};

// The limits are text because they go into Decimal comparisons, the state and the messages alike.
// The minimum diameters are compared with listed sizes, not with inner diameters.
const MaterialClass kMetal{1, "铸铁管、钢管", "10", "100", 204};
const MaterialClass kPlastic{2, "塑料管", "5", "110", 203};

// Symbols are compared without regard to case: DN, Dn and dn give metal, and any other symbol, an
// empty one included, gives plastic. The result refers to a constant that outlives the call.
const MaterialClass& classOf(const std::string& symbol) {
    std::string lower = symbol;
    // tolower is undefined for negative values, which a plain char can hold for bytes outside
    // ASCII, so each byte goes through unsigned char first.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower == "dn" ? kMetal : kPlastic;
}

// The symbol, class and minimum slope are derived fields that materialReaction fills from the
// material row; the user does not type them.
J initialState() {
    return J{{"S_设计雨水流量_ls", ""},   {"I_管材id", -1},       {"S_管渠粗糙系数", ""},
             {"S_悬吊管坡度_千分之", ""}, {"S_悬吊管充满度", ""}, {"B_按内径计算", true},
             {"S_管径符号", ""},          {"S_管材类别", ""},     {"S_最小坡度_千分之", ""}};
}

J initialResult() {
    return J{{"S_悬吊管管径", ""},
             {"S_悬吊管排水能力_ls", ""},
             {"S_悬吊管流速_ms", ""},
             {"S_立管管径", ""},
             {"S_立管最大泄流量_ls", ""}};
}

// An id that is not an integer gives -1, the value initialState uses before a material is set, so
// callers can pass the result straight to findPipeRow.
long long materialId(const ToolSession& s) {
    const J& v = s.state["I_管材id"];
    return v.is_number_integer() ? v.get<long long>() : -1;
}

void onData(ToolSession& s, const nlohmann::json& data) {
    loadPipeRows(s, data, "pipe-drainage");
    // Reset before the lookup, so a reload without the table cannot leave old rows behind and
    // calculate can always iterate over it.
    s.local["stacks"] = nlohmann::json::array();
    const auto it = data.find("datebase_RainStackFlow");
    // Each kept row has all columns up to kCapacity and an integer class, which calculate relies
    // on when it reads them without checks.
    if (it != data.end() && it->is_array())
        for (const auto& r : *it)
            if (r.is_array() && r.size() > kCapacity && r[kClass].is_number_integer()) s.local["stacks"].push_back(r);
    // Reports a missing table, one of the wrong type and one with no usable rows in the same way.
    if (s.local["stacks"].empty()) s.toast({"出错：获取雨水立管数据失败！"});
}

// Choosing a material overwrites the roughness and the slope, even if the user had typed them. The
// class's minimum slope serves both as the limit and as the new slope. An unknown id leaves the
// fields as they were.
void materialReaction(ToolSession& s) {
    const nlohmann::json* row = findPipeRow(s, materialId(s));
    if (!row) return;
    J& st = s.state;
    const std::string symbol = pipeCellText(*row, pipecol::kSymbol);
    const MaterialClass& c = classOf(symbol);
    st["S_管径符号"] = symbol;
    st["S_管材类别"] = c.name;
    st["S_最小坡度_千分之"] = c.minSlope;
    st["S_管渠粗糙系数"] = pipeCellText(*row, pipecol::kManning);
    st["S_悬吊管坡度_千分之"] = c.minSlope;
}

void setDefaults(ToolSession& s) {
    J& st = s.state;
    st["S_设计雨水流量_ls"] = "12";
    st["S_悬吊管充满度"] = "0.8";
    st["B_按内径计算"] = true;
    const auto& materials = s.local["materials"];
    // Flow and filling are already set at this point, so the form has those defaults even when no
    // pipe rows were loaded.
    if (materials.empty()) return;
    // Material 77 is taken when the table has it, otherwise the first pipe. The id must be set
    // before materialReaction, which reads it from the state.
    st["I_管材id"] = findPipeRow(s, 77) ? 77 : firstPipeId(s);
    materialReaction(s);
}

void react(ToolSession& s, const std::string& key) {
    if (key == "I_管材id") materialReaction(s);
}

// Sizes the hanging pipe first, raises it to the class minimum if needed, notes which limits it
// misses, then looks for a stack at least as large. The hanging pipe's results are written before
// the stack search, so they remain when no stack is found.
bool calculate(ToolSession& s) {
    J& st = s.state;
    clearRecord(s.result);
    if (!validateInputs(s.toaster(), {{"设计雨水流量", st["S_设计雨水流量_ls"]},
                                      {"管渠粗糙系数", st["S_管渠粗糙系数"]},
                                      {"悬吊管坡度", st["S_悬吊管坡度_千分之"]},
                                      {"悬吊管充满度", st["S_悬吊管充满度"]}}))
        return false;
    const std::string q = text(st, "S_设计雨水流量_ls"), n = text(st, "S_管渠粗糙系数"),
                      slope = text(st, "S_悬吊管坡度_千分之"), fill = text(st, "S_悬吊管充满度");
    if (Decimal(fill) > Decimal("1")) {
        s.toast({"排水管道充满度取值应大于0且小于等于1"});
        return false;
    }

    const nlohmann::json* found = findPipeRow(s, materialId(s));
    if (!found) {
        s.toast({"请选择悬吊管管材"});
        return false;
    }
    const std::string symbol = pipeCellText(*found, pipecol::kSymbol);
    // The class is worked out again from the row in use, so the limits below match the material
    // actually calculated with.
    const MaterialClass& c = classOf(symbol);
    st["S_管材"] = pipeCellText(*found, pipecol::kName);
    st["S_管径符号"] = symbol;
    st["S_管材类别"] = c.name;
    st["S_最小坡度_千分之"] = c.minSlope;
    st["S_悬吊管最小管径_mm"] = c.minDiameter;
    st["S_立管最小管径_mm"] = c.minDiameter;
    st["B_按内径计算"] = true;

    st["S_设计雨水流量_m3s"] = convertFlow("L/s", q).S_m3s;

    // A typed roughness governs the pick as it governs the velocity and the book.
    nlohmann::json row = *found;
    // A row that ends before the roughness column is padded with nulls up to it, so the write
    // below has a cell to land in. The work is done on a copy, and the loaded table keeps its own
    // roughness.
    if (row.size() <= static_cast<size_t>(pipecol::kManning))
        row.get_ref<nlohmann::json::array_t&>().resize(pipecol::kManning + 1);
    row[pipecol::kManning] = n;
    const Outcome<DrainagePipe> picked = pickDrainagePipe(row, slope, fill, text(st, "S_设计雨水流量_m3s"), true);
    if (!picked) {
        s.toast({picked.error()});
        return false;
    }
    const DrainagePipe& pick = *picked;

    // Copies of the pick, since the minimum size may replace all three values together.
    std::string diameter = pick.diameter, inner = pick.innerDiameter;
    PartFilledFlow h = pick.hydraulics;
    const bool raised = Decimal(pick.diameter) < Decimal(c.minDiameter);
    if (raised) {
        // Takes the first listed size that reaches the minimum. If the pick is 75 from plastic
        // sizes 50, 75, 110 and 160, k stops at 2 and gives 110. The inner diameters are read at
        // the same index, so both lists must run in parallel.
        const auto sizes = pipeCellList(row, pipecol::kDiameters);
        const auto inners = pipeCellList(row, pipecol::kInnerDiameters);
        size_t k = 0;
        while (k < sizes.size() && Decimal(sizes[k]) < Decimal(c.minDiameter)) ++k;
        // Fails both when no size is large enough and when the size found has no inner diameter to
        // calculate with.
        if (k == sizes.size() || k >= inners.size()) {
            s.toast({"请选择有更大管径的管材"});
            return false;
        }
        diameter = sizes[k];
        inner = inners[k];
        // The velocity and capacity of the smaller pick do not hold for the larger bore, so they
        // are recalculated with the same filling, slope and roughness.
        const Outcome<PartFilledFlow> raisedFlow = partFilledPipeFlow(inner, fill, slope, n);
        if (!raisedFlow) {
            s.toast({raisedFlow.error()});
            return false;
        }
        h = *raisedFlow;
    }
    st["B_按最小管径"] = raised;
    st["S_悬吊管管径_mm"] = diameter;
    st["S_悬吊管计算内径_mm"] = inner;
    st["S_悬吊管过水断面面积_m2"] = h.area;
    st["S_悬吊管湿周_m"] = h.wettedPerimeter;
    st["S_悬吊管水力半径_m"] = h.hydraulicRadius;
    st["S_悬吊管流速_ms"] = h.velocity;
    st["S_悬吊管排水能力_m3s"] = h.flow;
    st["S_悬吊管排水能力_ls"] = convertFlow("m3/s", h.flow).S_ls;

    const SpeedRule rule = checkVelocityRule(J(symbol), diameter, c.velocityRule, h.velocity);
    st["S_速度规则"] = rule.rule;
    st["B_流速满足"] = rule.good;
    // Both limits include their end value: a slope equal to the minimum and a filling of 0.8 pass.
    // Missing them, or the velocity rule, adds to the note but does not stop the calculation.
    const bool slopeOk = Decimal(slope) >= Decimal(c.minSlope), fillOk = Decimal(fill) <= Decimal("0.8");
    st["B_坡度满足"] = slopeOk;
    st["B_充满度满足"] = fillOk;

    std::string note;
    // Joins the remarks with a separator, and puts none before the first.
    auto add = [&](const std::string& t) { note += (note.empty() ? "" : "；") + t; };
    if (!rule.good) add("悬吊管流速不满足" + rule.rule);
    if (!slopeOk) add(std::string("悬吊管坡度小于最小设计坡度") + c.minSlope + "‰");
    if (!fillOk) add("悬吊管充满度大于0.8");
    st["S_校核说明"] = note.empty() ? "悬吊管流速、坡度和充满度满足要求" : note;
    s.result["S_悬吊管管径"] = symbol + diameter;
    s.result["S_悬吊管排水能力_ls"] = formatNumber(text(st, "S_悬吊管排水能力_ls"));
    s.result["S_悬吊管流速_ms"] = formatNumber(h.velocity);

    // Tells a table without rows for this class apart from one whose stacks are all too small,
    // since the two need different messages.
    bool anyOfClass = false;
    const nlohmann::json* stack = nullptr;
    for (const auto& r : s.local["stacks"]) {
        if (r[kClass].get<long long>() != c.id) continue;
        anyOfClass = true;
        const std::string d = cellText(r[kDiameter]);
        // A stack must meet the class minimum, be no smaller than the hanging pipe and carry the
        // whole design flow. The first row that fits is taken: behind a 160 hanging pipe a 110
        // stack is passed over even if its capacity is enough. Only a table in ascending order
        // makes this the smallest stack.
        if (Decimal(d) >= Decimal(c.minDiameter) && Decimal(d) >= Decimal(diameter) &&
            Decimal(cellText(r[kCapacity])) >= Decimal(q)) {
            stack = &r;
            break;
        }
    }
    if (!anyOfClass) {
        s.toast({"缺少雨水立管泄流量数据"});
        return false;
    }
    if (!stack) {
        s.toast({"立管流量过大，请增设立管或分设汇水区域！"});
        return false;
    }
    st["S_立管管径_mm"] = cellText((*stack)[kDiameter]);
    st["S_立管规格"] = cellText((*stack)[kDesignation]);
    st["S_立管最大泄流量_ls"] = cellText((*stack)[kCapacity]);
    // The stack size is shown with the hanging pipe's symbol, as the same material class applies
    // to both.
    s.result["S_立管管径"] = symbol + text(st, "S_立管管径_mm");
    s.result["S_立管最大泄流量_ls"] = formatNumber(text(st, "S_立管最大泄流量_ls"));
    return true;
}

J viewOf(const ToolSession& s) {
    using namespace view;
    const J& st = s.state;
    const std::string least = text(st, "S_最小坡度_千分之");
    // Without a stored velocity check, as before the first calculation, the velocity counts as
    // good and is not marked.
    const bool fast = !st.contains("B_流速满足") || st["B_流速满足"] != false;
    J params = J::array();
    params.push_back(
        row({label("设计雨水流量：", 0), input(s, "S_设计雨水流量_ls", "请输入设计雨水流量"), unit("L/s", 2)}));
    params.push_back(row({label("悬吊管管材：", 0), select(s, "I_管材id", materialOptions(s))}));
    params.push_back(row({label("管渠粗糙系数：", 0), input(s, "S_管渠粗糙系数", "请输入管渠粗糙系数")}));
    params.push_back(row({label("悬吊管坡度(‰)：", 0),
                          input(s, "S_悬吊管坡度_千分之", least.empty() ? "请先选择悬吊管管材" : "不小于" + least)}));
    params.push_back(row({label("悬吊管充满度：", 0), input(s, "S_悬吊管充满度", "不宜大于0.8")}));

    J results = J::array();
    results.push_back(row({label("悬吊管管径：", 3), result(s, "S_悬吊管管径"), label(" 排水能力：", 5),
                           result(s, "S_悬吊管排水能力_ls"), unit("L/s", 4)}));
    results.push_back(row({label("悬吊管流速：", 3), result(s, "S_悬吊管流速_ms", !fast), unit("m/s", 4)}));
    results.push_back(row({label("立管管径：", 3), result(s, "S_立管管径"), label(" 最大泄流量：", 5),
                           result(s, "S_立管最大泄流量_ls"), unit("L/s", 4)}));
    // The note concerns the hanging pipe, so it depends on that result alone and still shows when
    // the stack search failed.
    const bool shown = !text(s.result, "S_悬吊管管径").empty();
    return J{{"params", params},
             {"results", results},
             {"description", {{"key", "S_校核说明"}, {"text", shown ? text(st, "S_校核说明") : ""}}}};
}

BookOptions bookOptions(const ToolSession& s) {
    BookOptions o;
    // Sizes are whole: De110, not De110.00.
    o.special = {{"管径_mm", 0}};
    o.asStored = {"设计雨水流量", "管渠粗糙系数", "坡度_千分之", "悬吊管充满度"};
    // A, χ and R feed the lines after them.
    o.digits = {{"过水断面面积_m2", 6}, {"湿周_m", 6}, {"水力半径_m", 6}};
    // The default of false covers a state in which no calculation has yet stored the flag.
    o.remove = {{"按最小管径", s.state.value("B_按最小管径", false) ? "DeleteSignOnly" : "DeleteAll"}};
    return o;
}

}  // namespace

// A single static definition serves all callers. Its textFields are the four inputs that calculate
// validates first.
const ToolDef& tool4002() {
    static const ToolDef def{
        .id = 4002,
        .title = "雨水立管/悬吊管选型",
        .category = 4,
        .hint = "重力流屋面雨水系统悬吊管和立管的管径选择",
        .initials = "yslgxdgxx",
        .items = {{"datebase", "pipe"}, {"datebase", "RainStackFlow"}},
        .initialState = initialState,
        .initialResult = initialResult,
        .onData = onData,
        .setDefaults = setDefaults,
        .calculate = calculate,
        .react = react,
        .bookOptions = bookOptions,
        .view = viewOf,
        .textFields = {"S_设计雨水流量_ls", "S_管渠粗糙系数", "S_悬吊管坡度_千分之", "S_悬吊管充满度"},
    };
    return def;
}

}  // namespace aq
