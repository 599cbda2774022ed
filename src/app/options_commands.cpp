/*
 * Connects the options panel's commands to the option store and the sync hooks. An edit command
 * changes the store and answers with the freshly built view, while a subscription sends
 * "options:changed" to the page.
 */
#include "app/options_commands.h"

namespace aq {

using nlohmann::json;

OptionsCommands::OptionsCommands(Commands& commands, OptionsContext ctx)
    : ctx_(std::move(ctx)), changed_(ctx_.options, [&commands](const Options& o) {
          commands.emit("options:changed", json::parse(optionsToJson(o).dump()));
      }) {
    OptionsContext* c = &ctx_;
    auto view = [c](const json& a) { return optionsPanelView(c->options.get(), c->about, a.value("desktop", false)); };
    // Every edit goes through a copy, so a refused value leaves the options as they were.
    auto edit = [c](const std::function<void(Options&)>& change) {
        Options next = c->options.get();
        change(next);
        // The store is updated once, with the finished copy; an exception from `change` leaves
        // before this line.
        c->options.update([&](Options& o) { o = next; });
    };
    commands.add({
        {"options.panel", view},
        {"options.set",
         [view, edit](const json& a) {
             std::string key = a.value("key", "");
             auto value = a.find("value");
             if (value == a.end()) throw CommandError("a value is required");
             edit([&](Options& o) { applyPanelValue(o, key, *value); });
             return view(a);
         }},
        {"options.step",
         [view, edit](const json& a) {
             // A missing delta becomes 0, which stepNumberBox refuses.
             edit([&](Options& o) { stepNumberBox(o, a.value("key", ""), a.value("delta", 0)); });
             return view(a);
         }},
        {"options.takeDown",
         [c](const json&) {
             // The command answers without the sync's result; a failure goes to the log.
             c->sync.takeDown();
             return json::object();
         }},
    });
}

}  // namespace aq
