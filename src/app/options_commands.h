#pragma once
// Commands of the options panel (its view, the user's edits) and of the option
// sync the main page starts; `options:changed` tells the page of every change,
// whoever made it (the panel, a sync reply, a reset).
#include "app/commands.h"
#include "app/gateway_client.h"
#include "app/option_sync_hooks.h"
#include "app/options_panel.h"
#include "store/cache.h"
#include "store/option_store.h"

namespace aq {

struct OptionsContext {
    OptionStore& options;
    OptionSyncHooks& sync;
    AboutSettings about;
};

// What `ctx` refers to must outlive this object, and this object `commands`'
// use of the handlers.
class OptionsCommands {
public:
    OptionsCommands(Commands& commands, OptionsContext ctx);
    OptionsCommands(const OptionsCommands&) = delete;
    OptionsCommands& operator=(const OptionsCommands&) = delete;

private:
    OptionsContext ctx_;
    OptionSubscription changed_;
};

}  // namespace aq
