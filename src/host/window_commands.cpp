// The window operations and read-only queries the page may call.
#include <algorithm>
#include <cmath>

#include "host/desktop_state.h"

namespace aq {

namespace {

using nlohmann::json;

int logicalArg(const json& args, const char* key) {
    if (!args.is_object() || !args.contains(key) || !args[key].is_number())
        throw CommandError(std::string("window.setSize: ") + key + " must be a number");
    double v = args[key].get<double>();
    if (!std::isfinite(v) || v < 1 || v > 100000)
        throw CommandError(std::string("window.setSize: ") + key + " out of range");
    return static_cast<int>(std::lround(v));
}

GdkMonitor* monitorOf(GtkWidget* window) {
    GdkDisplay* display = gtk_widget_get_display(window);
    GdkWindow* gdkWindow = gtk_widget_get_window(window);
    GdkMonitor* m = gdkWindow ? gdk_display_get_monitor_at_window(display, gdkWindow) : nullptr;
    if (!m) m = gdk_display_get_primary_monitor(display);
    if (!m && gdk_display_get_n_monitors(display) > 0) m = gdk_display_get_monitor(display, 0);
    return m;
}

json monitorJson(GdkMonitor* m) {
    if (!m) return nullptr;
    GdkRectangle r;
    gdk_monitor_get_geometry(m, &r);
    int scale = gdk_monitor_get_scale_factor(m);
    const char* model = gdk_monitor_get_model(m);
    return {{"name", model ? json(model) : json(nullptr)},
            {"position", {{"x", r.x * scale}, {"y", r.y * scale}}},
            {"size", {{"width", r.width * scale}, {"height", r.height * scale}}},
            {"scaleFactor", scale}};
}

bool hasState(GtkWidget* window, GdkWindowState flag) {
    GdkWindow* w = gtk_widget_get_window(window);
    return w && (gdk_window_get_state(w) & flag);
}

}  // namespace

void registerWindowCommands(DesktopHost::State& s) {
    Commands& c = s.commands;
    GtkWidget* win = s.window;
    auto scale = [win] { return gtk_widget_get_scale_factor(win); };

    c.add({
        {"window.setSize",
         [&s](const json& args) {
             int w = logicalArg(args, "width"), h = logicalArg(args, "height");
             s.wantedWidth = w;
             s.wantedHeight = h;
             // GTK sizes are logical and a toplevel's size is its client area.
             gtk_window_resize(GTK_WINDOW(s.window), w, h);
             return json(nullptr);
         }},
        {"window.center",
         [&s](const json&) {
             GdkMonitor* m = monitorOf(s.window);
             if (!m) return json(nullptr);
             GdkRectangle area;
             gdk_monitor_get_workarea(m, &area);
             gtk_window_move(GTK_WINDOW(s.window), area.x + std::max(0, (area.width - s.wantedWidth) / 2),
                             area.y + std::max(0, (area.height - s.wantedHeight) / 2));
             return json(nullptr);
         }},
        {"window.show",
         [win](const json&) {
             gtk_widget_show(win);
             gtk_window_present(GTK_WINDOW(win));
             return json(nullptr);
         }},
        {"window.hide",
         [win](const json&) {
             gtk_widget_hide(win);
             return json(nullptr);
         }},
        {"window.startDragging",
         [&s](const json&) {
             if (gtk_widget_get_visible(s.window))
                 gtk_window_begin_move_drag(GTK_WINDOW(s.window), static_cast<gint>(s.pressButton), s.pressRootX,
                                            s.pressRootY, s.pressTime);
             return json(nullptr);
         }},

        {"window.scaleFactor", [scale](const json&) { return json(scale()); }},
        {"window.innerSize",
         [win, scale](const json&) {
             int w = 0, h = 0;
             gtk_window_get_size(GTK_WINDOW(win), &w, &h);
             return json{{"width", w * scale()}, {"height", h * scale()}};
         }},
        {"window.outerSize",
         [win, scale](const json&) {
             GdkRectangle r{0, 0, 0, 0};
             if (GdkWindow* w = gtk_widget_get_window(win)) gdk_window_get_frame_extents(w, &r);
             return json{{"width", r.width * scale()}, {"height", r.height * scale()}};
         }},
        {"window.innerPosition",
         [win, scale](const json&) {
             int x = 0, y = 0;
             if (GdkWindow* w = gtk_widget_get_window(win)) gdk_window_get_origin(w, &x, &y);
             return json{{"x", x * scale()}, {"y", y * scale()}};
         }},
        {"window.outerPosition",
         [win, scale](const json&) {
             GdkRectangle r{0, 0, 0, 0};
             if (GdkWindow* w = gtk_widget_get_window(win)) gdk_window_get_frame_extents(w, &r);
             return json{{"x", r.x * scale()}, {"y", r.y * scale()}};
         }},
        {"window.cursorPosition",
         [win, scale](const json&) {
             GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(win));
             int x = 0, y = 0;
             if (GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr)
                 gdk_device_get_position(pointer, nullptr, &x, &y);
             return json{{"x", x * scale()}, {"y", y * scale()}};
         }},
        {"window.currentMonitor", [win](const json&) { return monitorJson(monitorOf(win)); }},
        {"window.availableMonitors",
         [win](const json&) {
             GdkDisplay* d = gtk_widget_get_display(win);
             json list = json::array();
             for (int i = 0; i < gdk_display_get_n_monitors(d); ++i)
                 list.push_back(monitorJson(gdk_display_get_monitor(d, i)));
             return list;
         }},
        {"window.theme",
         [](const json&) {
             gboolean dark = FALSE;
             g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
             return json(dark ? "dark" : "light");
         }},
        {"window.title",
         [win](const json&) {
             const char* t = gtk_window_get_title(GTK_WINDOW(win));
             return json(t ? t : "");
         }},
        {"window.isVisible", [win](const json&) { return json(static_cast<bool>(gtk_widget_get_visible(win))); }},
        {"window.isMaximized",
         [win](const json&) { return json(static_cast<bool>(gtk_window_is_maximized(GTK_WINDOW(win)))); }},
        {"window.isMinimized", [win](const json&) { return json(hasState(win, GDK_WINDOW_STATE_ICONIFIED)); }},
        {"window.isFullscreen", [win](const json&) { return json(hasState(win, GDK_WINDOW_STATE_FULLSCREEN)); }},
        {"window.isFocused",
         [win](const json&) { return json(static_cast<bool>(gtk_window_is_active(GTK_WINDOW(win)))); }},
        {"window.isDecorated",
         [win](const json&) { return json(static_cast<bool>(gtk_window_get_decorated(GTK_WINDOW(win)))); }},
        {"window.isResizable",
         [win](const json&) { return json(static_cast<bool>(gtk_window_get_resizable(GTK_WINDOW(win)))); }},
        {"window.isMaximizable", [](const json&) { return json(false); }},
        {"window.isClosable",
         [win](const json&) { return json(static_cast<bool>(gtk_window_get_deletable(GTK_WINDOW(win)))); }},
    });
}

}  // namespace aq
