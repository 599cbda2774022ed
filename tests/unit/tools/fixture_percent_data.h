#pragma once
// Small fixture tables of the simultaneous-use percentage tools: rows with the
// percentages of building types 1-10 in columns 5-14.
#include <map>
#include <string>

#include "harness.h"

namespace aq::test {

inline nlohmann::json percentRow(int id, const std::string& name, const std::string& c2, const std::string& c3,
                                 const std::map<int, std::string>& percents) {
    nlohmann::json r = {id, name, c2, c3, ""};
    for (int type = 1; type <= 10; ++type) r.push_back(percents.count(type) ? percents.at(type) : "");
    return r;
}

// Supply: equivalents together (2) and alone (3).
inline nlohmann::json supplyPercentTable() {
    return nlohmann::json::array({
        percentRow(1, "洗涤盆", "0.75~1.00", "0.70", {{1, "33"}, {2, "15"}}),
        percentRow(2, "洗手盆", "0.50", "0.35", {{1, "50~70"}}),
        percentRow(3, "淋浴器", "0.75", "0.50", {{2, "100"}}),
        percentRow(4, "大便器：自闭式冲洗阀", "6.00", "6.00", {{1, "1~2"}, {2, "2"}}),
    });
}

// Drainage: flow (2) and equivalent (3).
inline nlohmann::json drainagePercentTable() {
    return nlohmann::json::array({
        percentRow(1, "洗脸盆", "0.25", "0.75", {{1, "80"}}),
        percentRow(2, "大便器：冲洗水箱", "1.50", "4.50", {{1, "30"}, {2, "12"}}),
        percentRow(3, "淋浴器", "0.15", "0.45", {{1, "100"}}),
        percentRow(4, "大便槽：自动冲洗水箱", "1.2~1.5", "7.50", {{1, "50~70"}}),
        percentRow(5, "实验室水嘴", "0.20", "0.60", {{9, "20"}}),
    });
}

inline void addPercentData(Harness& h) {
    h.data["datebase_UseWaterPersent"] = supplyPercentTable();
    h.data["datebase_DrainageWaterPersent"] = drainagePercentTable();
    h.data["calcbook_01006"] = percentEncode(projectTemplate(1006));
    h.data["calcbook_03003"] = percentEncode(projectTemplate(3003));
}

// Sets count, flow and percentage of line i as typed in the table.
inline void setLine(ToolSession& s, int i, const std::string& count, const std::string& flow = "",
                    const std::string& percent = "") {
    const std::string n = std::to_string(i);
    s.action("fitting-set", {n, "FNum=" + count});
    if (!flow.empty()) s.action("fitting-set", {n, "FFlow=" + flow});
    if (!percent.empty()) s.action("fitting-set", {n, "FPersent=" + percent});
}

inline std::string lineField(const ToolSession& s, int i, const char* field) {
    return s.state["showFittingData"][i][field].get<std::string>();
}

}  // namespace aq::test
