#pragma once
// Internal to the desktop host: what its parts share.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "app/commands.h"
#include "host/desktop_host.h"

namespace aq {

struct DesktopHost::State {
    Commands& commands;
    DesktopOptions options;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    bool ended = false;
    bool firstCallSeen = false;
    // The last press on the page, which a window move starts from.
    guint pressButton = 1;
    gint pressRootX = 0, pressRootY = 0;
    guint32 pressTime = GDK_CURRENT_TIME;
    // The size last asked for, which centring uses before the window manager answers.
    int wantedWidth = 0, wantedHeight = 0;

    State(Commands& c, DesktopOptions o) : commands(c), options(std::move(o)) {}
    void end(const std::string& failure);
};

void registerWindowCommands(DesktopHost::State& state);
void registerOpenerCommands(Commands& commands);
void registerBookCommands(DesktopHost::State& state);
void registerFileCommands(DesktopHost::State& state);

}  // namespace aq
