#include "host/host_commands.h"

#include "host/permissions.h"
#include "host/settings.h"

namespace aq {

void registerHostCommands(Commands& commands, bool desktop) {
    commands.add("app.info", [desktop](const nlohmann::json&) {
        return nlohmann::json{{"productName", kProductName},    {"version", kProductVersion},
                              {"versionCode", kVersionCode},    {"identifier", kIdentifier},
                              {"serviceUrl", serviceBaseUrl()}, {"desktop", desktop}};
    });
}

void installHostPermissions(Commands& commands) { commands.setGate(checkHostPermission); }

}  // namespace aq
