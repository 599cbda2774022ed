#pragma once
// Commands the host itself answers, whichever transport carries them.
#include "app/commands.h"

namespace aq {

// "app.info": product identity and how the page is shown.
void registerHostCommands(Commands& commands, bool desktop);

// Refuses host operations outside the permission set before any lookup.
void installHostPermissions(Commands& commands);

}  // namespace aq
