#pragma once
// The horizontal pipe and the stack that carry a drainage design flow, as the
// drainage design-flow tools pick them, and the result rows they share.
#include <string>

#include <nlohmann/json.hpp>

namespace aq {

struct ToolSession;

// From "S_设计秒流量_m3s" / "S_设计秒流量_ls" and the form's "I_管材id",
// "S_坡度_千分之", "S_充满度" and "I_立管类型id": picks the smallest pipe of the
// material carrying the flow (inner diameters) and the stack of the stack type,
// writes their keys and results. False after a stop already toasted ("请选择有
// 更大管径的管材", "立管流量过大，请分拆或更换立管形式！"); what was written
// before the stop stays. Throws for a material no longer in the pipe table.
// A segment carrying a water closet gets a horizontal pipe and a stack of at
// least the 100 mm size (DN100, De110); "S_最小管径说明" says which pick that
// raised, and is empty otherwise.
bool pickDrainagePipeAndStack(ToolSession& s, bool carriesWaterCloset);

// Whether a fixture name is a water closet or a closet trough.
bool isWaterCloset(const std::string& fixtureName);

// The result record: design flow, horizontal pipe and stack with capacities.
nlohmann::ordered_json drainageResultRecord();
// Its rows in the view.
nlohmann::ordered_json drainageResultRows(const ToolSession& s);
// The description line under them: why a pick was raised, if one was.
nlohmann::ordered_json drainageNote(const ToolSession& s);

}  // namespace aq
