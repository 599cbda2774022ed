#include "tools/view.h"

#include "tools/frame.h"
#include "tools/tool.h"

namespace aq::view {

static J stateValue(const ToolSession& s, const std::string& key) {
    auto it = s.state.find(key);
    return it == s.state.end() ? J() : *it;
}

// Two numbers joined by "~", as the norm tables give a choice ("130~300", "2.8~2.3").
static bool isRange(const std::string& t) {
    const auto p = t.find('~');
    return p != std::string::npos && isNumber(t.substr(0, p)) && isNumber(t.substr(p + 1));
}

J label(const std::string& t, int col, int minWidth) {
    J c{{"kind", "label"}, {"text", t}, {"col", col}};
    if (minWidth) c["minWidth"] = minWidth;
    return c;
}

J unit(const std::string& t, int col, int minWidth) {
    J c{{"kind", "unit"}, {"text", t}, {"col", col}};
    if (minWidth) c["minWidth"] = minWidth;
    return c;
}

J select(const ToolSession& s, const std::string& key, const J& options, bool clearable, int col, int minWidth) {
    J c{{"kind", "select"},
        {"key", key},
        {"value", stateValue(s, key)},
        {"options", options},
        {"clearable", clearable}};
    if (col >= 0) c["col"] = col;
    if (minWidth) c["minWidth"] = minWidth;
    return c;
}

J input(const ToolSession& s, const std::string& key, const std::string& placeholder, bool disabled, int col,
        int minWidth) {
    J c{{"kind", "input"},
        {"key", key},
        {"value", stateValue(s, key)},
        {"placeholder", placeholder},
        {"disabled", disabled}};
    // A range to choose from must stay in sight once the field holds a value.
    if (isRange(placeholder)) c["hint"] = placeholder;
    if (col >= 0) c["col"] = col;
    if (minWidth) c["minWidth"] = minWidth;
    return c;
}

J radio(const ToolSession& s, const std::string& key, const J& options) {
    return {{"kind", "radio"}, {"key", key}, {"value", stateValue(s, key)}, {"options", options}};
}

J check(const ToolSession& s, const std::string& key, const std::string& t, int col) {
    J c{{"kind", "check"}, {"key", key}, {"value", stateValue(s, key)}, {"text", t}};
    if (col >= 0) c["col"] = col;
    return c;
}

J result(const ToolSession& s, const std::string& key, bool error) {
    auto it = s.result.find(key);
    J shown = it == s.result.end() ? J("") : *it;
    // An emptied field has no value left to be wrong.
    const bool empty = shown.is_null() || (shown.is_string() && shown.get<std::string>().empty());
    return {{"kind", "result"}, {"key", key}, {"text", shown}, {"error", error && !empty}};
}

J text(const std::string& key, const std::string& shown) { return {{"kind", "text"}, {"key", key}, {"text", shown}}; }

J button(const std::string& t, const std::string& action) {
    return {{"kind", "button"}, {"text", t}, {"action", action}};
}

J link(const std::string& t, const std::string& action) { return {{"kind", "link"}, {"text", t}, {"action", action}}; }

J row(J cells) { return {{"cells", std::move(cells)}}; }

}  // namespace aq::view
