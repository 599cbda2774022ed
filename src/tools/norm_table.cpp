#include "tools/norm_table.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "tools/pipe_form.h"
#include "tools/tool.h"

namespace aq {
namespace {

using J = nlohmann::ordered_json;

enum { kId, kName, kType, kUnit, kHighDay, kAverageDay, kUseTime, kKh, kWidth };

}  // namespace

void loadNorms(ToolSession& s, const nlohmann::json& data, const char* item, const char* error) {
    nlohmann::json kept = nlohmann::json::array();
    auto it = data.find(item);
    if (it != data.end() && it->is_array())
        for (const auto& r : *it)
            if (r.is_array() && r.size() >= kWidth) kept.push_back(r);
    if (kept.empty()) s.toast({error});
    s.local["norms"] = std::move(kept);
}

const nlohmann::json& norms(const ToolSession& s) {
    static const nlohmann::json none = nlohmann::json::array();
    auto it = s.local.find("norms");
    return it == s.local.end() ? none : *it;
}

J buildingOptions(const ToolSession& s) {
    J out = J::array();
    std::vector<std::string> seen;
    long long position = 0;
    for (const auto& r : norms(s)) {
        ++position;
        const std::string name = cellText(r[kName]);
        if (std::find(seen.begin(), seen.end(), name) != seen.end()) continue;
        seen.push_back(name);
        out.push_back({position, name});
    }
    return out;
}

J useOptions(const ToolSession& s) {
    J out = J::array();
    const std::string building = text(s.state, "S_建筑类型");
    for (const auto& r : norms(s))
        if (cellText(r[kName]) == building) out.push_back({r[kId], cellText(r[kType])});
    return out;
}

void applyUseType(ToolSession& s, const char* normKey) {
    // Compared as text, so an id delivered as "3" still matches the choice 3.
    const std::string id = text(s.state, "I_用水类型id");
    for (const auto& r : norms(s)) {
        if (cellText(r[kId]) != id) continue;
        s.state["S_用水类型"] = cellText(r[kType]);
        const std::pair<int, const char*> fields[] = {
            {kHighDay, normKey}, {kUseTime, "S_用水小时_h"}, {kKh, "S_时变化系数kh"}};
        for (auto [column, key] : fields) {
            const std::string range = cellText(r[column]);
            s.state[key] = lastOfRange(range);
            s.state[std::string(key) + "hint"] = range;
        }
        s.state["S_定额单位"] = cellText(r[kUnit]);
        return;
    }
}

void applyBuilding(ToolSession& s, const char* normKey) {
    auto chosen = s.state.find("I_建筑类型id");
    if (chosen == s.state.end()) return;
    const J id = *chosen;
    for (const auto& option : buildingOptions(s)) {
        if (option[0] != id) continue;
        s.state["S_建筑类型"] = option[1];
        const J uses = useOptions(s);
        if (uses.empty()) return;
        s.state["I_用水类型id"] = uses[0][0];
        s.state["S_用水类型"] = uses[0][1];
        applyUseType(s, normKey);
        return;
    }
}

void chooseFirstBuilding(ToolSession& s, const char* normKey) {
    const J buildings = buildingOptions(s);
    if (buildings.empty()) return;
    s.state["I_建筑类型id"] = buildings[0][0];
    applyBuilding(s, normKey);
}

}  // namespace aq
