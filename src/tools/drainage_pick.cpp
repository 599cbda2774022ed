/*
 * Sizes a horizontal pipe first and a stack second, because the stack lookup takes the symbol of
 * the pipe just picked. Each pick is made on flow alone and repeated with a minimum size only if a
 * water closet needs it. Full values go to the session state and the short display texts to its
 * result, under the keys that the record, row and note builders at the end use.
 */
#include "tools/drainage_pick.h"

#include "calc/decimal.h"
#include "calc/errors.h"
#include "calc/format.h"
#include "calc/pipes.h"
#include "calc/units.h"
#include "tools/pipe_form.h"
#include "tools/stored_flow.h"
#include "tools/tool.h"
#include "tools/view.h"

namespace aq {

using J = nlohmann::ordered_json;

// A substring test, so any name containing these characters counts, whatever follows them.
bool isWaterCloset(const std::string& fixtureName) { return fixtureName.find("大便") != std::string::npos; }

bool pickDrainagePipeAndStack(ToolSession& s, bool carriesWaterCloset) {
    J& st = s.state;
    // Cleared before anything can stop the pick, so a note from an earlier calculation cannot
    // outlive it.
    st["S_最小管径说明"] = "";
    const nlohmann::json* row =
        st["I_管材id"].is_number_integer() ? findPipeRow(s, st["I_管材id"].get<long long>()) : nullptr;
    if (!row) throw CalcError("所选管材已不在管道数据中");
    st["S_管材"] = pipeCellText(*row, pipecol::kName);

    const std::string symbol = pipeCellText(*row, pipecol::kSymbol);
    // Sizes of "DN" materials are nominal; the others list outside diameters.
    const std::string least = symbol == "DN" ? "100" : "110";
    const std::string slope = text(st, "S_坡度_千分之"), fill = text(st, "S_充满度"),
                      flowM3s = text(st, "S_设计秒流量_m3s");
    // Picked without a minimum first, so that pipeRaised is set only when the flow alone gave a
    // smaller size. For a material not marked DN, a pick of 75 is below 110 and is repeated; a
    // pick of 110 stands.
    Outcome<DrainagePipe> picked = pickDrainagePipe(*row, slope, fill, flowM3s, true);
    bool pipeRaised = false;
    if (picked && carriesWaterCloset && Decimal(picked->diameter) < Decimal(least)) {
        picked = pickDrainagePipe(*row, slope, fill, flowM3s, true, least);
        pipeRaised = true;
    }
    if (!picked) {
        s.toast({picked.error()});
        return false;
    }
    // Bound only after the possible second pick, so the stored capacity and velocity belong to the
    // final diameter.
    const DrainagePipe& pipe = *picked;
    const FlowRecord carried = convertFlow("m3/s", pipe.hydraulics.flow);
    storeFlow(st, "S_横管排水能力", carried, kDrainageFlowUnits);
    st["S_管径符号"] = pipe.symbol;
    st["S_管径_mm"] = pipe.diameter;
    st["S_平均流速_ms"] = pipe.hydraulics.velocity;
    s.result["S_横管管径"] = pipe.symbol + pipe.diameter;
    s.result["S_横管排水能力_ls"] = formatNumber(carried.S_ls);

    const int stackType = static_cast<int>(st["I_立管类型id"].get<long long>());
    const std::string flowLs = text(st, "S_设计秒流量_ls");
    Outcome<StackCapacity> stacked = stackCapacity(stackType, flowLs, pipe.symbol);
    bool stackRaised = false;
    // The limit is 100 whatever the symbol: a stack of 75 is picked again, while 100 or 110
    // passes.
    if (stacked && carriesWaterCloset && Decimal(stacked->diameter) < Decimal("100")) {
        stacked = stackCapacity(stackType, flowLs, pipe.symbol, true);
        stackRaised = true;
    }
    if (!stacked) {
        s.toast({stacked.error()});
        return false;
    }
    const StackCapacity& stack = *stacked;
    const FlowRecord stackFlow = convertFlow("L/s", stack.capacity);
    storeFlow(st, "S_立管排水能力", stackFlow, kDrainageFlowUnits);
    st["S_立管管径_mm"] = stack.diameter;
    s.result["S_立管管径"] = pipe.symbol + stack.diameter;
    s.result["S_立管排水能力_ls"] = formatNumber(stackFlow.S_ls);

    if (pipeRaised || stackRaised) {
        const std::string which = pipeRaised && stackRaised ? "横管、立管" : pipeRaised ? "横管" : "立管";
        st["S_最小管径说明"] = "管段连接大便器，" + which + "按最小管径" + pipe.symbol + least + "选取";
    }
    return true;
}

// Blank values under the keys the pick fills; ordered_json keeps them in this order.
J drainageResultRecord() {
    return J{{"S_设计秒流量_ls", ""},
             {"S_横管管径", ""},
             {"S_横管排水能力_ls", ""},
             {"S_立管管径", ""},
             {"S_立管排水能力_ls", ""}};
}

J drainageResultRows(const ToolSession& s) {
    using namespace view;
    J rows = J::array();
    rows.push_back(row({label("设计秒流量：", 3), result(s, "S_设计秒流量_ls"), unit("L/s", 4)}));
    rows.push_back(row({label("横管管径：", 3), result(s, "S_横管管径"), label(" 排水能力：", 5),
                        result(s, "S_横管排水能力_ls"), unit("L/s", 4)}));
    rows.push_back(row({label("立管管径：", 3), result(s, "S_立管管径"), label(" 排水能力：", 5),
                        result(s, "S_立管排水能力_ls"), unit("L/s", 4)}));
    return rows;
}

// The text is empty when neither pick was raised, but the key is there either way.
J drainageNote(const ToolSession& s) { return J{{"key", "S_最小管径说明"}, {"text", text(s.state, "S_最小管径说明")}}; }

}  // namespace aq
