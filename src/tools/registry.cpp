#include "tools/registry.h"

namespace aq {

std::vector<const ToolDef*> allTools() {
    return {
#define AQ_TOOL(id) &tool##id(),
#include "tools/tool_list.inc"
#undef AQ_TOOL
    };
}

const ToolDef* findTool(int id) {
    for (const ToolDef* t : allTools())
        if (t->id == id) return t;
    return nullptr;
}

}  // namespace aq
