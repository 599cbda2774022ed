#pragma once
// The fixture-equivalents panel of the equivalent-method design-flow tools:
// one editable equivalent and count per fixture, a number of identical
// segments, and "确 定" writing the sum into one field of the form. It lives
// in the session's local record under "panel" and is never saved.
#include <string>
#include <vector>
#include <nlohmann/json.hpp>

namespace aq {

struct ToolSession;

struct EquivalentsPanel {
    const char* title;      // the panel's heading
    const char* targetKey;  // the form field the confirmed sum goes to
    // With the check box "单算热水或冷水": the equivalent shown is the fixture's
    // hot-or-cold-alone value while it is on, the together value while off.
    bool hotColdSwitch = false;
    // When set, "确 定" also writes whether a water closet was counted.
    const char* closetKey = nullptr;
    const char* nameColumn = "给水配件名称";
};

struct PanelFixture {
    std::string name;
    std::string together;  // FDL1, or the only equivalent without the switch
    std::string alone;     // FDL2
};

// Rebuilds the working list with every count 0 (and the segments 1).
void buildEquivalentsPanel(ToolSession& s, const EquivalentsPanel& p, const std::vector<PanelFixture>& fixtures);

// "panel", "panel-set I FNum=V|FDLShow=V", "panel-segments V", "panel-single
// true|false" (with the switch), "panel-clear", "panel-confirm". False for any
// other name; std::invalid_argument for malformed arguments.
bool equivalentsPanelAction(ToolSession& s, const EquivalentsPanel& p, const std::string& name,
                            const std::vector<std::string>& args);

// The open panel's view, or null while it is closed.
nlohmann::ordered_json equivalentsPanelView(const ToolSession& s, const EquivalentsPanel& p);

// Rows of a reference table, or null when it is missing or empty.
const nlohmann::json* referenceRows(const nlohmann::json& data, const char* key);

}  // namespace aq
