#pragma once
// The smallest supply pipe of the chosen material that carries a design flow,
// as the design-flow tools of the supply side pick it.
#include <string>

namespace aq {

struct ToolSession;

// From the form's "I_管材id" and "I_系统类型id": writes the material, its
// diameter symbol, "S_最优管径_mm", "S_最优流速_ms" and the results
// "S_最优管径" and "S_平均流速_ms". False after a stop already toasted.
// Throws for a material no longer in the pipe table.
bool pickSupplyDiameter(ToolSession& s, const std::string& flowM3s);

}  // namespace aq
