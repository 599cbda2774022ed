#pragma once
// Building blocks of a tool view. A view is resolved data: every cell says
// what it shows and which state or result key it is bound to, so the page
// needs one small generic renderer.
#include <string>
#include <nlohmann/json.hpp>

namespace aq {
struct ToolSession;
}

namespace aq::view {

using J = nlohmann::ordered_json;

J label(const std::string& text, int col, int minWidth = 0);
J unit(const std::string& text, int col, int minWidth = 0);
// options: array of [value, text]; "react" tells the page to report the choice
// as a user choice (the session runs the tool's reaction).
J select(const ToolSession& s, const std::string& key, const J& options, bool clearable = false, int col = -1,
         int minWidth = 0);
J input(const ToolSession& s, const std::string& key, const std::string& placeholder, bool disabled = false,
        int col = -1, int minWidth = 0);
// One choice among options listed with their texts ([value, text] as for select).
J radio(const ToolSession& s, const std::string& key, const J& options);
J check(const ToolSession& s, const std::string& key, const std::string& text, int col = -1);
J result(const ToolSession& s, const std::string& key, bool error = false);
J text(const std::string& key, const std::string& shown);
J button(const std::string& text, const std::string& action);
J link(const std::string& text, const std::string& action);
J row(J cells);

}  // namespace aq::view
