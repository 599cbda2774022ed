#include "app/options_commands.h"

#include <stdexcept>

namespace aq {

using nlohmann::json;

int registerOptionsCommands(Commands& commands, OptionsContext& ctx) {
    OptionsContext* c = &ctx;
    auto view = [c](const json& a) { return optionsPanelView(c->options.get(), c->about, a.value("desktop", false)); };

    commands.add("options.panel", view);
    commands.add("options.set", [c, view](const json& a) {
        std::string key = a.value("key", "");
        auto value = a.find("value");
        if (value == a.end()) throw CommandError("a value is required");
        try {
            Options next = c->options.get();
            applyPanelValue(next, key, *value);
            c->options.update([&](Options& o) { o = next; });
        } catch (const std::invalid_argument& e) {
            throw CommandError(e.what());
        }
        return view(a);
    });
    commands.add("options.step", [c, view](const json& a) {
        try {
            Options next = c->options.get();
            stepNumberBox(next, a.value("key", ""), a.value("delta", 0));
            c->options.update([&](Options& o) { o = next; });
        } catch (const std::invalid_argument& e) {
            throw CommandError(e.what());
        }
        return view(a);
    });
    commands.add("options.takeDown", [c](const json&) {
        c->sync.takeDown();
        return json::object();
    });
    return c->options.subscribe(
        [&commands](const Options& o) { commands.emit("options:changed", json::parse(optionsToJson(o).dump())); });
}

}  // namespace aq
