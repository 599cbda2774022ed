#include "host/app_core.h"

#include <cstdio>

#include "app/gateway_client.h"
#include "app/login_commands.h"
#include "app/options_commands.h"
#include "app/service_pages.h"
#include "app/tool_commands.h"
#include "app/update_check.h"
#include "app/web_data.h"
#include "store/builtin_data.h"
#include "store/cache.h"
#include "store/device_id.h"
#include "store/local_store.h"
#include "store/option_store.h"
#include "store/token_protect.h"
#include "store/user_store.h"

namespace aq {

void reportSetAside(const std::filesystem::path& aside) {
    std::fprintf(stderr, "aqualith: the local store could not be read and was moved to %s\n", aside.c_str());
}

// Moves a damaged store aside before anything opens it; stderr says where it went.
std::filesystem::path usableStorePath() {
    const auto file = LocalStore::defaultPath();
    makePrivateFolder(file.parent_path());
    if (const auto aside = setAsideUnreadableStore(file)) reportSetAside(*aside);
    return file;
}

// One page's state: its main page with the work area and tool pages, its
// login page, options panel, update check and service pages.
struct PageCore {
    LoginPageCommands login;
    MainPageCommands mainPage;
    OptionSyncHooks optionSync;
    OptionsCommands optionsPanel;
    UpdateCheckCommands updateCheck;
    ServicePages servicePages;

    PageCore(AppCore& core, Commands& commands);

    // The tools' tables and templates: the local cache first, then the service,
    // then the copy built into the program.
    static RefProvider referenceData(AppCore& core, Commands& commands);
};

struct AppCore {
    AppCoreSettings settings;
    std::filesystem::path storePath;
    LocalStore store;
    TokenProtector protector;
    UserStore users;
    OptionStore options;
    Cache cache;
    // Shared by every page, so the program says once per run that it is offline.
    BuiltinFallback builtin{&builtinReferenceData()};
    GatewayClient gateway;
    // The window's page; browser mode has one per tab instead.
    std::unique_ptr<PageCore> page;

    AppCore(Commands& commands, AppLoop& loop, const AppCoreSettings& s)
        : settings(s),
          storePath(usableStorePath()),
          store(storePath),
          protector(TokenProtector::keyFileFor(storePath)),
          users(store, protector),
          options(store),
          cache{store,
                [&commands](const std::string& t) {
                    commands.emit("systemToast", {{"title", t}});
                },
                {}},
          gateway(loop, users, gatewayConfig(s)) {
        store.onSetAside(reportSetAside);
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

PageCore::PageCore(AppCore& core, Commands& commands)
    : login(commands, {core.cache, core.users, core.options, core.gateway, core.settings.serviceUrl, {}}),
      mainPage(commands, {core.cache,
                          core.options,
                          core.users,
                          core.gateway,
                          core.settings.serviceUrl,
                          "https://beian.miit.gov.cn/",
                          referenceData(core, commands),
                          {}}),
      optionSync(core.gateway, core.options, core.cache),
      optionsPanel(commands, {core.options, optionSync, defaultAboutSettings(core.settings.serviceUrl)}),
      updateCheck(commands, {core.cache, core.options, core.gateway, {}, core.settings.updatesVerifiable}),
      servicePages(commands, {core.cache, core.users, core.gateway, core.settings.serviceUrl, {}, {}}) {
    mainPage.onPageChange([this](int from, int to) { optionSync.pageChanged(from, to); });
}

RefProvider PageCore::referenceData(AppCore& core, Commands& commands) {
    return [&core, &commands](const std::vector<RefItem>& items, RefCallback done) {
        std::vector<WebDataItem> wanted;
        for (const auto& i : items) wanted.push_back({i.type, i.param});
        WebDataHooks hooks;
        hooks.showMyToast = toastThroughEvents(commands.eventSink());
        hooks.onData = [done](const nlohmann::ordered_json& r) { done(nlohmann::json::parse(r.dump())); };
        hooks.replacePage = [&commands](const std::string& page) {
            commands.emit("navigate", {{"kind", "redirectTo"}, {"url", page}});
        };
        hooks.builtin = &core.builtin;
        getWebData(core.gateway, core.cache, std::move(wanted), std::move(hooks));
    };
}

std::unique_ptr<AppCore, void (*)(AppCore*)> makeSharedCore(Commands& commands, AppLoop& loop,
                                                            const AppCoreSettings& settings) {
    return {new AppCore(commands, loop, settings), [](AppCore* c) { delete c; }};
}

std::unique_ptr<AppCore, void (*)(AppCore*)> makeAppCore(Commands& commands, AppLoop& loop,
                                                         const AppCoreSettings& settings) {
    auto core = makeSharedCore(commands, loop, settings);
    core->page = std::make_unique<PageCore>(*core, commands);
    return core;
}

std::unique_ptr<PageCore, void (*)(PageCore*)> makePageCore(AppCore& core, Commands& commands) {
    return {new PageCore(core, commands), [](PageCore* p) { delete p; }};
}

void takeDownMainPage(AppCore& core, std::function<void()> then) {
    if (!core.page) return then();
    core.page->optionSync.takeDown(std::move(then));
}

}  // namespace aq
