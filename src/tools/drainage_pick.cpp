#include "tools/drainage_pick.h"

#include "calc/errors.h"
#include "calc/format.h"
#include "calc/pipes.h"
#include "calc/units.h"
#include "tools/pipe_form.h"
#include "tools/tool.h"
#include "tools/view.h"

namespace aq {

using J = nlohmann::ordered_json;

bool pickDrainagePipeAndStack(ToolSession& s) {
    J& st = s.state;
    const nlohmann::json* row = st["I_管材id"].is_number_integer() ? findPipeRow(s, st["I_管材id"].get<long long>()) : nullptr;
    if (!row) throw CalcError("所选管材已不在管道数据中");
    st["S_管材"] = pipeCellText(*row, pipecol::kName);

    DrainagePipe pipe = pickDrainagePipe(*row, text(st, "S_坡度_千分之"), text(st, "S_充满度"),
                                         text(st, "S_设计秒流量_m3s"), true);
    if (!pipe.error.empty()) {
        s.toast({pipe.error});
        return false;
    }
    const FlowRecord carried = convertFlow("m3/s", pipe.hydraulics.flow);
    st["S_横管排水能力_ls"] = carried.S_ls;
    st["S_横管排水能力_m3h"] = carried.S_m3h;
    st["S_横管排水能力_m3s"] = carried.S_m3s;
    st["S_管径符号"] = pipe.symbol;
    st["S_管径_mm"] = pipe.diameter;
    st["S_平均流速_ms"] = pipe.hydraulics.velocity;
    s.result["S_横管管径"] = pipe.symbol + pipe.diameter;
    s.result["S_横管排水能力_ls"] = formatNumber(carried.S_ls);

    StackCapacity stack = stackCapacity(static_cast<int>(st["I_立管类型id"].get<long long>()),
                                        text(st, "S_设计秒流量_ls"), pipe.symbol);
    if (!stack.error.empty()) {
        s.toast({stack.error});
        return false;
    }
    const FlowRecord stackFlow = convertFlow("L/s", stack.capacity);
    st["S_立管排水能力_ls"] = stackFlow.S_ls;
    st["S_立管排水能力_m3h"] = stackFlow.S_m3h;
    st["S_立管排水能力_m3s"] = stackFlow.S_m3s;
    st["S_立管管径_mm"] = stack.diameter;
    s.result["S_立管管径"] = pipe.symbol + stack.diameter;
    s.result["S_立管排水能力_ls"] = formatNumber(stackFlow.S_ls);
    return true;
}

J drainageResultRecord() {
    return J{{"S_设计秒流量_ls", ""}, {"S_横管管径", ""}, {"S_横管排水能力_ls", ""}, {"S_立管管径", ""},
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

}  // namespace aq
