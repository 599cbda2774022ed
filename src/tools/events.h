#pragma once
// Events the core pushes to the page ("toast", "tool:view", "navigate", ...).
// The host forwards them over its bridge; tests collect them.
#include <functional>
#include <string>
#include <nlohmann/json.hpp>

namespace aq {

using EventSink = std::function<void(const std::string& name, const nlohmann::json& payload)>;

// What the page shows for a moment. The tools' toasts keep the defaults; an
// empty icon or a zero duration leaves the page's own.
struct Toast {
    std::string title;
    std::string icon = "none";
    int duration = 2000;  // ms
    bool mask = false;    // the page takes no input while it shows
};

// The one way a module shows toasts.
using ToastFn = std::function<void(const Toast&)>;

// Hides the toast on screen.
inline const Toast kHideToast{"", "", -1};

// The settings a "toast" event carries: the title and the members set, and {} to hide.
inline nlohmann::json toastJson(const Toast& t) {
    if (t.duration < 0) return nlohmann::json::object();
    nlohmann::json j{{"title", t.title}};
    if (!t.icon.empty()) j["icon"] = t.icon;
    if (t.duration > 0) j["duration"] = t.duration;
    if (t.mask) j["mask"] = true;
    return j;
}

// Toasts as "toast" events on the sink.
inline ToastFn toastThroughEvents(EventSink sink) {
    return [sink = std::move(sink)](const Toast& t) {
        if (sink) sink("toast", toastJson(t));
    };
}

}  // namespace aq
