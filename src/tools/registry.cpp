#include "tools/registry.h"

namespace aq {

std::vector<const ToolDef*> allTools() { return {&tool1001(), &tool1004(), &tool3001()}; }

const ToolDef* findTool(int id) {
    for (const ToolDef* t : allTools())
        if (t->id == id) return t;
    return nullptr;
}

}  // namespace aq
