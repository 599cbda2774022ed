#pragma once
// The core the page talks to: the stores, the service client and every
// module's commands, registered on the one dispatcher.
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
};

struct AppCore;

// Throws when the local store cannot be opened. Destroy it before `commands`
// and `loop`, on the app thread.
std::unique_ptr<AppCore, void (*)(AppCore*)> makeAppCore(Commands& commands, AppLoop& loop,
                                                          const AppCoreSettings& settings);

// The main page went away with the window: the options go to the service
// without comparing; `then` runs on the app thread once the sync has ended.
void takeDownMainPage(AppCore& core, std::function<void()> then);

}  // namespace aq
