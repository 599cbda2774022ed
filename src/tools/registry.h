#pragma once
// Every tool the program offers, by id.
#include <vector>

#include "tools/tool.h"

namespace aq {

#define AQ_TOOL(id) const ToolDef& tool##id();
#include "tools/tool_list.inc"
#undef AQ_TOOL

// nullptr for an id no tool has.
const ToolDef* findTool(int id);
// In id order.
std::vector<const ToolDef*> allTools();

}  // namespace aq
