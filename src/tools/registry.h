#pragma once
// Every tool the program offers, by id.
#include <vector>

#include "tools/tool.h"

namespace aq {

const ToolDef& tool1001();
const ToolDef& tool1004();
const ToolDef& tool3001();

// nullptr for an id no tool has.
const ToolDef* findTool(int id);
std::vector<const ToolDef*> allTools();

}  // namespace aq
