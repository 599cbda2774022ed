#pragma once
// The desktop window: GTK 3 with one WebKitGTK view that shows the page from
// the asset map (scheme aqualith://app/) and carries the bridge.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "app/commands.h"

typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitWebView WebKitWebView;

namespace aq {

inline constexpr const char* kAppOrigin = "aqualith://app";

struct DesktopOptions {
    std::string title;
    std::filesystem::path dataDir;  // the web view keeps its storage here
    std::string startPage = "aqualith://app/index.html";
    // Called once when the window is closed or the web view cannot go on;
    // `failure` holds the reason in the latter case.
    std::function<void(const std::string& failure)> onEnd;
    // Called on the first command the page sends (start-up measurement).
    std::function<void()> onFirstCall;
    // Added to the page at document start after the bridge, when not empty (start-up measurement).
    std::string startScript;
};

class DesktopHost {
public:
    // Needs gtk_init. Creates the window hidden and registers the window and
    // opener commands. Throws std::runtime_error when the web view cannot be set up.
    DesktopHost(Commands& commands, DesktopOptions options);
    ~DesktopHost();
    DesktopHost(const DesktopHost&) = delete;
    DesktopHost& operator=(const DesktopHost&) = delete;

    void load();
    void pushEvent(const std::string& name, const nlohmann::json& payload);

    GtkWindow* window() const;
    WebKitWebView* view() const;

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace aq
