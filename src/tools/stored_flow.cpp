#include "tools/stored_flow.h"

namespace aq {

std::string flowKey(std::string_view base, FlowUnit unit) {
    std::string key(base);
    switch (unit) {
        case FlowUnit::ls:
            return key + "_ls";
        case FlowUnit::lm:
            return key + "_lm";
        case FlowUnit::m3s:
            return key + "_m3s";
        case FlowUnit::m3h:
            return key + "_m3h";
    }
    return key;
}

static const std::string& valueIn(const FlowRecord& flow, FlowUnit unit) {
    switch (unit) {
        case FlowUnit::ls:
            return flow.S_ls;
        case FlowUnit::lm:
            return flow.S_lm;
        case FlowUnit::m3s:
            return flow.S_m3s;
        case FlowUnit::m3h:
            break;
    }
    return flow.S_m3h;
}

void storeFlow(nlohmann::ordered_json& st, std::string_view base, const FlowRecord& flow,
               std::span<const FlowUnit> units, std::string_view rowNumber) {
    for (FlowUnit u : units) st[flowKey(base, u).append(rowNumber)] = valueIn(flow, u);
}

}  // namespace aq
