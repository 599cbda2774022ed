#pragma once
// The core the page talks to: the stores, the service client and every
// module's commands, registered on the one dispatcher.
//
// Two parts: what the program has once (the stores, the account, the service
// client) and what each open page has (its work area, tool pages, login and
// options panel state). The desktop window is one page; in browser mode every
// tab or window is a page of its own, with its own dispatcher.
#include <functional>
#include <memory>
#include <string>

#include "app/app_loop.h"
#include "app/commands.h"

namespace aq {

struct AppCoreSettings {
    std::string serviceUrl;
    int screenWidth = 0;  // logical pixels; 0 when unknown (browser mode)
    int screenHeight = 0;
    bool updatesVerifiable = false;  // the updater has a key to check packages with
};

struct AppCore;
struct PageCore;

// Throws when the local store cannot be opened. Destroy it before `commands`
// and `loop`, on the app thread. `commands` gets the page part as well.
std::unique_ptr<AppCore, void (*)(AppCore*)> makeAppCore(Commands& commands, AppLoop& loop,
                                                         const AppCoreSettings& settings);

// The shared part alone, its system toasts going to `commands`' sink.
std::unique_ptr<AppCore, void (*)(AppCore*)> makeSharedCore(Commands& commands, AppLoop& loop,
                                                            const AppCoreSettings& settings);

// One more page over the shared part, its commands registered on `commands`.
// Destroy it before `core`.
std::unique_ptr<PageCore, void (*)(PageCore*)> makePageCore(AppCore& core, Commands& commands);

// The main page went away with the window: the options go to the service
// without comparing; `then` runs on the app thread once the sync has ended.
void takeDownMainPage(AppCore& core, std::function<void()> then);

}  // namespace aq
