/*
 * Runs the fixture panel as a small state machine over one JSON record in the session. Actions
 * arrive by name with text arguments, change that record, and the view is rebuilt from it while it
 * is open. The form itself is written only on confirm, so closing, clearing or editing never
 * touches it. Numbers stay as text from typing until confirm checks them and joins them into one
 * formula.
 */
#include "tools/equivalents_panel.h"

#include <stdexcept>

#include "calc/decimal.h"
#include "calc/evaluator.h"
#include "calc/format.h"
#include "tools/drainage_pick.h"
#include "tools/tool.h"

namespace aq {
namespace {

using J = nlohmann::ordered_json;

// Recomputing overwrites equivalents the user edited, as the check box promises.
void refreshShown(nlohmann::json& panel) {
    // Only FDLShow is replaced; the counts typed so far stay.
    const bool alone = panel["single"].get<bool>();
    for (auto& item : panel["items"]) item["FDLShow"] = lastOfRange(item[alone ? "FDL2" : "FDL1"].get<std::string>());
}

void confirm(ToolSession& s, const EquivalentsPanel& p) {
    nlohmann::json& panel = s.local["panel"];
    // The field names carry the fixture name in quotes, so a message can tell which row is wrong.
    std::vector<Field> fields;
    for (const auto& item : panel["items"]) {
        std::string quoted = "\"";
        quoted += item["FName"].get<std::string>();
        quoted += '"';
        fields.push_back({quoted + "当量", item["FDLShow"]});
        fields.push_back({quoted + "数量", item["FNum"]});
    }
    // Both checks run before the formula is built, because the texts are pasted into it as they
    // are and a blank one would break the expression.
    if (!validateInputs(s.toaster(), fields, false)) return;
    // A segment count that is not a positive number must not reach the form.
    if (!validateInputs(s.toaster(), {{"相同管段数", panel["segments"]}})) return;
    try {
        // Counts 2 and 1 with equivalents 0.5 and 1.0 give "2*0.5+1*1.0", which is 2; with 3
        // segments the form receives 6.
        std::string sum;
        for (const auto& item : panel["items"]) {
            if (!sum.empty()) sum += '+';
            sum += item["FNum"].get<std::string>();
            sum += '*';
            sum += item["FDLShow"].get<std::string>();
        }
        // A panel without fixtures leaves the text empty, and "0" keeps the formula valid.
        const std::string total = evaluateFormula(sum.empty() ? "0" : sum);
        const std::string product = evaluateFormula(total + "*" + panel["segments"].get<std::string>());
        // When nothing was counted, the target field and the closet flag keep their values and the
        // panel just closes.
        if (!Decimal(product).isZero()) {
            s.state[p.targetKey] = formatNumber(product);
            if (p.closetKey) {
                bool closet = false;
                // A closet in the list is not enough: its count has to be above zero, since every
                // fixture is listed with a count of 0 at first.
                for (const auto& item : panel["items"])
                    if (isWaterCloset(item["FName"].get<std::string>()) &&
                        Decimal(item["FNum"].get<std::string>()) > Decimal())
                        closet = true;
                s.state[p.closetKey] = closet;
            }
        }
    } catch (const std::exception& e) {
        // The panel stays open after an error, with the typed values still in it.
        s.toast({std::string("出错：") + e.what()});
        return;
    }
    panel["open"] = false;
}

J panelInput(const std::string& key, const nlohmann::json& value, const std::string& action) {
    return {{"kind", "input"}, {"key", key}, {"value", value}, {"action", action}};
}

}  // namespace

// The pointer refers into data, so it must not be used after data is gone or changed.
const nlohmann::json* referenceRows(const nlohmann::json& data, const char* key) {
    auto it = data.find(key);
    if (it == data.end() || !it->is_array() || it->empty()) return nullptr;
    return &*it;
}

void buildEquivalentsPanel(ToolSession& s, const EquivalentsPanel&, const std::vector<PanelFixture>& fixtures) {
    nlohmann::json panel{{"open", false}, {"items", nlohmann::json::array()}, {"segments", "1"}, {"single", false}};
    for (const auto& f : fixtures)
        panel["items"].push_back(
            {{"FName", f.name}, {"FDL1", f.together}, {"FDL2", f.alone}, {"FNum", "0"}, {"FDLShow", ""}});
    // Runs once the items are in place, filling the blank FDLShow texts; single starts false, so
    // the together values show first.
    refreshShown(panel);
    s.local["panel"] = std::move(panel);
}

bool equivalentsPanelAction(ToolSession& s, const EquivalentsPanel& p, const std::string& name,
                            const std::vector<std::string>& args) {
    // Foreign names are turned away before the next line, so they cannot create a panel as a side
    // effect.
    if (name != "panel" && name.rfind("panel-", 0) != 0) return false;
    // An action that arrives before any build gets an empty panel, so the reads below find their
    // members.
    if (!s.local.contains("panel")) buildEquivalentsPanel(s, p, {});
    nlohmann::json& panel = s.local["panel"];
    auto need = [&](size_t n) {
        if (args.size() != n) throw std::invalid_argument(name + " takes " + std::to_string(n) + " argument(s)");
    };
    // A typed value may have been split at its blanks on the way; they are dropped anyway.
    auto joinedFrom = [&](size_t first) {
        // "FNum=1" and "2" join to "FNum=12".
        std::string v;
        for (size_t i = first; i < args.size(); ++i) v += args[i];
        return v;
    };
    if (name == "panel") {
        need(0);
        panel["open"] = true;
    } else if (name == "panel-close") {
        // Escape: the panel goes, the form is not touched; its counts stay for the next opening.
        need(0);
        panel["open"] = false;
    } else if (name == "panel-clear") {
        need(0);
        for (auto& item : panel["items"]) item["FNum"] = "0";
    } else if (name == "panel-confirm") {
        need(0);
        confirm(s, p);
    } else if (name == "panel-segments") {
        panel["segments"] = typedNumber(joinedFrom(0));
    } else if (name == "panel-single" && p.hotColdSwitch) {
        need(1);
        if (args[0] != "true" && args[0] != "false") throw std::invalid_argument("panel-single takes true or false");
        panel["single"] = args[0] == "true";
        refreshShown(panel);
    } else if (name == "panel-set") {
        // panel-set INDEX FIELD=VALUE, INDEX from 0 in list order.
        if (args.size() < 2) throw std::invalid_argument("panel-set INDEX FNum=VALUE|FDLShow=VALUE");
        const std::string assignment = joinedFrom(1);
        const auto eq = assignment.find('=');
        // Without "=" this takes the whole text, and the check below throws before eq + 1 is used.
        const std::string field = assignment.substr(0, eq);
        size_t index = 0;
        try {
            index = std::stoul(args[0]);
        } catch (const std::exception&) {
            // An index that cannot be parsed is set just past the end, so it fails the same range
            // check as one that is too large.
            index = panel["items"].size();
        }
        if (index >= panel["items"].size() || eq == std::string::npos || (field != "FNum" && field != "FDLShow"))
            throw std::invalid_argument("panel-set INDEX FNum=VALUE|FDLShow=VALUE");
        panel["items"][index][field] = typedNumber(assignment.substr(eq + 1));
    } else {
        // Also reached by "panel-single" on a form without the switch, which is then reported as
        // not handled.
        return false;
    }
    return true;
}

nlohmann::ordered_json equivalentsPanelView(const ToolSession& s, const EquivalentsPanel& p) {
    auto it = s.local.find("panel");
    if (it == s.local.end() || !it->value("open", false)) return nullptr;
    const nlohmann::json& panel = *it;
    J rows = J::array();
    // The row number goes into both the cell keys and the actions, so it must follow the order of
    // items that "panel-set" indexes. Each input action is an unfinished command: "panel-set 2
    // FNum=" followed by 3 sets the third fixture's count.
    for (size_t i = 0; i < panel["items"].size(); ++i) {
        const auto& item = panel["items"][i];
        const std::string n = std::to_string(i);
        rows.push_back({{"cells", J::array({{{"kind", "text"}, {"key", "FName" + n}, {"text", item["FName"]}},
                                            panelInput("FDLShow" + n, item["FDLShow"], "panel-set " + n + " FDLShow="),
                                            panelInput("FNum" + n, item["FNum"], "panel-set " + n + " FNum=")})}});
    }
    J fields = J::array();
    J segments = panelInput("相同管段数", panel["segments"], "panel-segments ");
    segments["label"] = "相同管段数：";
    fields.push_back(segments);
    if (p.hotColdSwitch)
        fields.push_back({{"kind", "check"},
                          {"key", "单算热水或冷水"},
                          {"text", "单算热水或冷水"},
                          {"value", panel["single"]},
                          {"action", "panel-single "}});
    return J{{"kind", "sub"},
             {"title", p.title},
             {"columns", {p.nameColumn, "当量", "数量"}},
             {"rows", rows},
             {"fields", fields},
             {"buttons", J::array({{{"text", "清 零"}, {"action", "panel-clear"}},
                                   {{"text", "确 定"}, {"action", "panel-confirm"}}})}};
}

}  // namespace aq
