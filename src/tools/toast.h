#pragma once
// The one toast the core shows on the page, and the one way it gets there: a
// "toast" event through the event sink. Members left unset are not sent, so the
// page's own defaults (no icon, 1500 ms) apply.
#include <functional>
#include <optional>
#include <string>
#include <nlohmann/json.hpp>

#include "tools/events.h"

namespace aq {

struct Toast {
    std::string title;
    std::optional<std::string> icon = "none";
    std::optional<int> duration = 2000;  // ms
    bool mask = false;                   // blocks the page while shown
    bool hide = false;                   // takes the current toast down; the rest is ignored

    // A message with the page's defaults for whatever is not given.
    static Toast plain(std::string title, std::optional<int> duration = std::nullopt) {
        return {std::move(title), std::nullopt, duration};
    }
    // Stays, behind a mask, until a hide replaces it.
    static Toast loading(std::string title) { return {std::move(title), "loading", std::nullopt, true}; }
    static Toast hidden() { return {{}, std::nullopt, std::nullopt, false, true}; }
};

// Empty when the caller shows no toast.
using ToastFn = std::function<void(const Toast&)>;

// The settings the page's toast takes; a hide is the empty object.
inline nlohmann::json toastJson(const Toast& t) {
    auto j = nlohmann::json::object();
    if (t.hide) return j;
    j["title"] = t.title;
    if (t.icon) j["icon"] = *t.icon;
    if (t.duration) j["duration"] = *t.duration;
    if (t.mask) j["mask"] = true;
    return j;
}

// A toast reported to the page as a "toast" event carrying its settings; nothing
// without a sink. Header-only, like the event sink, so that the service client
// needs no tool code to report one.
inline void sendToast(const EventSink& sink, const Toast& t) {
    if (sink) sink("toast", toastJson(t));
}

inline ToastFn toastThroughEvents(EventSink sink) {
    return [sink = std::move(sink)](const Toast& t) { sendToast(sink, t); };
}

}  // namespace aq
