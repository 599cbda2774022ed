#include "tools/fixture_percent.h"

#include <stdexcept>

#include "calc/decimal.h"
#include "calc/evaluator.h"
#include "calc/format.h"
#include "calc/pipes.h"
#include "tools/pipe_form.h"
#include "tools/tool.h"
#include "tools/view.h"

namespace aq {

using J = nlohmann::ordered_json;

namespace {

std::string lineText(const nlohmann::ordered_json& line, const char* field) { return text(line, field); }

const J& lines(const ToolSession& s) {
    static const J empty = J::array();
    auto it = s.state.find("showFittingData");
    return it != s.state.end() && it->is_array() ? *it : empty;
}

bool positive(const std::string& t) {
    const std::string v = trim(t);
    return isNumber(v) && Decimal(v) > Decimal();
}

}  // namespace

void loadFittingRows(ToolSession& s, const nlohmann::json& data, const char* table, const char* missing) {
    s.local["fittings"] = nlohmann::json::array();
    auto it = data.find(table);
    if (it == data.end() || !it->is_array() || it->empty()) {
        s.toast({missing});
        return;
    }
    for (const auto& r : *it)
        if (r.is_array() && r.size() >= 2) s.local["fittings"].push_back(r);
}

std::string upperOfRange(const std::string& t) {
    const auto p = t.rfind('~');
    return trim(p == std::string::npos ? t : t.substr(p + 1));
}

void buildFittingList(ToolSession& s, const std::function<std::string(const nlohmann::json& row)>& flowOf,
                      bool keepCounts) {
    J& st = s.state;
    J counts = J::object();  // line id -> count
    if (keepCounts && st["showFittingData"].is_array())
        for (const auto& line : st["showFittingData"])
            if (line.is_object() && line.contains("id")) counts[line["id"].dump()] = line.value("FNum", J("0"));
    const long long type = st["I_建筑类型id"].is_number_integer() ? st["I_建筑类型id"].get<long long>() : 0;
    const bool all = st["showAllFitting"].is_boolean() && st["showAllFitting"].get<bool>();
    st["S_建筑类型"] = textOf(buildingTypes(), type);
    J list = J::array();
    const size_t column = static_cast<size_t>(4 + type);
    for (const auto& r : s.local.value("fittings", nlohmann::json::array())) {
        const std::string cell = type >= 1 && column < r.size() ? trim(cellText(r[column])) : std::string();
        if (!all && cell.empty()) continue;
        std::string flow;
        try {
            flow = formatNumber(flowOf(r), FormatOverrides{2, 0, true});
        } catch (const std::exception&) {
            flow.clear();  // the user types it
        }
        const std::string percent = cell.empty() ? "0" : upperOfRange(cell);
        const auto kept = counts.find(r[0].dump());
        list.push_back(J{{"id", r[0]},
                         {"FName", cellText(r[1])},
                         {"FNum", kept == counts.end() ? J("0") : *kept},
                         {"FFlow", flow},
                         {"FPersent", percent}});
    }
    st["showFittingData"] = list;
}

bool anyCountSet(const ToolSession& s) {
    for (const auto& line : lines(s)) {
        const std::string count = trim(lineText(line, "FNum"));
        if (count.empty()) continue;
        if (!isNumber(count) || !Decimal(count).isZero()) return true;
    }
    return false;
}

bool validateFittings(ToolSession& s, const char* percentLabel) {
    std::vector<Field> fields;
    const std::pair<const char*, std::string> passes[] = {
        {"FNum", "数量"}, {"FFlow", "流量"}, {"FPersent", percentLabel}};
    for (const auto& [field, suffix] : passes)
        for (const auto& line : lines(s)) {
            std::string label = "\"";
            label += lineText(line, "FName");
            label += '"';
            label += suffix;
            fields.push_back({label, line.value(field, J())});
        }
    return validateInputs(s.toaster(), fields, false);
}

bool checkSegments(ToolSession& s) {
    return validateInputs(s.toaster(), {{"相同管段数", text(s.state, "S_相同管段数")}});
}

std::vector<CountedFitting> countedFittings(const ToolSession& s, std::string& listText) {
    std::vector<CountedFitting> out;
    listText.clear();
    for (const auto& line : lines(s)) {
        CountedFitting f{lineText(line, "FName"), trim(lineText(line, "FNum")), trim(lineText(line, "FFlow")),
                         trim(lineText(line, "FPersent")), ""};
        if (!positive(f.count) || !positive(f.percent) || !positive(f.flow)) continue;
        f.b = evaluateFormula(f.percent + "/100");
        listText += f.name + "  " + f.count + "  " + f.flow + "  " + f.percent + "\n";
        out.push_back(std::move(f));
    }
    return out;
}

std::string addFlow(const std::string& sum, const CountedFitting& f, const std::string& segments) {
    return evaluateFormula(sum + "+" + f.flow + "*" + f.b + "*" + f.count + "*" + segments);
}

bool fittingAction(ToolSession& s, const std::string& name, const std::vector<std::string>& args) {
    if (name != "fitting-set") return false;
    // The value may have been split at blanks on its way; they are dropped anyway.
    std::string joined;
    for (size_t i = 1; i < args.size(); ++i) joined += args[i];
    const auto eq = joined.find('=');
    const std::string field = joined.substr(0, eq);
    J& list = s.state["showFittingData"];
    size_t index = 0;
    try {
        size_t used = 0;
        index = args.empty() ? 0 : std::stoul(args[0], &used);
        if (args.empty() || used != args[0].size()) throw std::invalid_argument("index");
    } catch (const std::exception&) {
        throw std::invalid_argument("fitting-set INDEX FNum=VALUE|FFlow=VALUE|FPersent=VALUE");
    }
    if (!list.is_array() || index >= list.size() || eq == std::string::npos ||
        (field != "FNum" && field != "FFlow" && field != "FPersent"))
        throw std::invalid_argument("fitting-set INDEX FNum=VALUE|FFlow=VALUE|FPersent=VALUE");
    list[index][field] = typedNumber(joined.substr(eq + 1));
    return true;
}

J fittingTable(const ToolSession& s, const char* nameColumn, const char* percentColumn) {
    J rows = J::array();
    const J& list = lines(s);
    for (size_t i = 0; i < list.size(); ++i) {
        const std::string n = std::to_string(i);
        J cells = J::array({view::text("FName" + n, lineText(list[i], "FName"))});
        for (const char* field : {"FNum", "FFlow", "FPersent"})
            cells.push_back(J{{"kind", "input"},
                              {"key", field + n},
                              {"value", lineText(list[i], field)},
                              {"action", "fitting-set " + n + " " + field + "="}});
        rows.push_back(view::row(cells));
    }
    return J{{"kind", "table"}, {"columns", {nameColumn, "数量", "流量L/s", percentColumn}}, {"rows", rows},
             {"height", 239},   {"align", {"left", "center", "center", "center"}},           {"widths", {2, 1, 1, 1}}};
}

void normaliseFlag(ToolSession& s, const std::string& key) {
    J& v = s.state[key];
    if (v.is_string()) {
        const std::string t = v.get<std::string>();
        if (t == "true" || t == "1") v = true;
        else if (t == "false" || t == "0" || t.empty()) v = false;
        else throw std::invalid_argument(key + " takes true or false, not \"" + t + "\"");
    }
}

}  // namespace aq
