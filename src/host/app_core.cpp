#include "host/app_core.h"

#include <cstdio>

#include "app/cache.h"
#include "app/device_id.h"
#include "app/gateway_client.h"
#include "app/local_store.h"
#include "app/login_commands.h"
#include "app/option_store.h"
#include "app/options_commands.h"
#include "app/service_pages.h"
#include "app/token_protect.h"
#include "app/tool_commands.h"
#include "app/update_check.h"
#include "app/web_data.h"
#include "app/user_store.h"

namespace aq {

// Moves a damaged store aside before anything opens it; stderr says where it went.
std::filesystem::path usableStorePath() {
    const auto file = LocalStore::defaultPath();
    if (const auto aside = setAsideUnreadableStore(file))
        std::fprintf(stderr, "aqualith: the local store could not be read and was moved to %s\n",
                     aside->c_str());
    return file;
}

struct AppCore {
    std::filesystem::path storePath;
    LocalStore store;
    TokenProtector protector;
    UserStore users;
    OptionStore options;
    Cache cache;
    GatewayClient gateway;
    LoginContext login;
    MainPageCommands mainPage;
    OptionSyncHooks optionSync;
    OptionsContext optionsPanel;
    int optionsSubscription = 0;
    UpdateCheckContext updateCheck;
    ServicePages servicePages;

    AppCore(Commands& commands, AppLoop& loop, const AppCoreSettings& s)
        : storePath(usableStorePath()),
          store(storePath),
          protector(TokenProtector::keyFileFor(storePath)),
          users(store, protector),
          options(store),
          cache{store, [&commands](const std::string& t) { commands.emit("systemToast", {{"title", t}}); }, {}},
          gateway(loop, users, gatewayConfig(s)),
          login{cache, users, options, gateway, s.serviceUrl, {}},
          mainPage(commands, {cache, options, users, gateway, s.serviceUrl, "https://beian.miit.gov.cn/",
                              referenceData(commands), {}}),
          optionSync(gateway, options, cache),
          optionsPanel{options, optionSync, defaultAboutSettings(s.serviceUrl)},
          updateCheck{cache, options, gateway, {}},
          servicePages(commands, {cache, users, gateway, s.serviceUrl, {}, {}}) {
        registerLoginCommands(commands, login);
        optionsSubscription = registerOptionsCommands(commands, optionsPanel);
        mainPage.onPageChange([this](int from, int to) { optionSync.pageChanged(from, to); });
        registerUpdateCheckCommands(commands, updateCheck);
    }
    ~AppCore() { options.unsubscribe(optionsSubscription); }

    // The tools' tables and templates: the local cache first, then the service.
    RefProvider referenceData(Commands& commands) {
        return [this, &commands](const std::vector<RefItem>& items, RefCallback done) {
            std::vector<WebDataItem> wanted;
            for (const auto& i : items) wanted.push_back({i.type, i.param});
            WebDataHooks hooks;
            hooks.showMyToast = toastThroughEvents(commands.eventSink());
            hooks.onData = [done](const nlohmann::ordered_json& r) { done(nlohmann::json::parse(r.dump())); };
            hooks.replacePage = [&commands](const std::string& page) {
                commands.emit("navigate", {{"kind", "redirectTo"}, {"url", page}});
            };
            getWebData(gateway, cache, std::move(wanted), std::move(hooks));
        };
    }

    GatewayConfig gatewayConfig(const AppCoreSettings& s) {
        GatewayConfig c;
        c.baseUrl = s.serviceUrl;
        c.screenWidth = s.screenWidth;
        c.screenHeight = s.screenHeight;
        c.deviceId = [this] { return deviceId(store); };
        return c;
    }
};

std::unique_ptr<AppCore, void (*)(AppCore*)> makeAppCore(Commands& commands, AppLoop& loop,
                                                          const AppCoreSettings& settings) {
    return {new AppCore(commands, loop, settings), [](AppCore* c) { delete c; }};
}

void takeDownMainPage(AppCore& core, std::function<void()> then) { core.optionSync.takeDown(std::move(then)); }

}  // namespace aq
