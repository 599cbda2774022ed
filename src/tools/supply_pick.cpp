#include "tools/supply_pick.h"

#include "calc/errors.h"
#include "calc/format.h"
#include "calc/pipes.h"
#include "tools/pipe_form.h"
#include "tools/tool.h"

namespace aq {

bool pickSupplyDiameter(ToolSession& s, const std::string& flowM3s) {
    nlohmann::ordered_json& st = s.state;
    const nlohmann::json* row =
        st["I_管材id"].is_number_integer() ? findPipeRow(s, st["I_管材id"].get<long long>()) : nullptr;
    if (!row) throw CalcError("所选管材已不在管道数据中");
    st["S_管径符号"] = pipeCellText(*row, pipecol::kSymbol);
    st["S_管材"] = pipeCellText(*row, pipecol::kName);
    const Outcome<OptimalDiameter> picked =
        pickOptimalDiameter(*row, static_cast<int>(st["I_系统类型id"].get<long long>()), flowM3s, true);
    if (!picked) {
        s.toast({picked.error()});
        return false;
    }
    const OptimalDiameter& pick = *picked;
    st["S_最优管径_mm"] = pick.diameter;
    st["S_最优流速_ms"] = pick.velocity;
    st["B_按内径计算"] = true;
    s.result["S_最优管径"] = text(st, "S_管径符号") + pick.diameter;
    s.result["S_平均流速_ms"] = formatNumber(pick.velocity);
    return true;
}

}  // namespace aq
