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

// `ctx` and what it refers to must outlive `commands`' use of the handlers;
// the returned subscription id is the option store's, for unsubscribing.
int registerOptionsCommands(Commands& commands, OptionsContext& ctx);

}  // namespace aq
