#pragma once
// A tool's result panel as data: a row per result, with its label, the result
// key it shows and the unit after it. A row with more cells than that (a second
// result, a check) is built by hand beside the table.
#include <optional>
#include <string>
#include <vector>
#include <nlohmann/json.hpp>

namespace aq {
struct ToolSession;
}

namespace aq::view {

struct ResultRow {
    std::string label;
    std::string key;
    std::optional<std::string> unit;  // none: no unit cell (a pipe size carries its own)
    bool error = false;               // the error style, while the result holds a value
};

// Where a tool's panel puts the label and the unit.
struct ResultColumns {
    int label = 3;
    int unit = 2;
    int unitMinWidth = 0;
};

nlohmann::ordered_json resultRows(const ToolSession& s, const std::vector<ResultRow>& rows, ResultColumns cols = {});

}  // namespace aq::view
