// aqualith: the desktop window, or with --serve the same page for a browser.
#include <glib-unix.h>
#include <gtk/gtk.h>

#include <CLI/CLI.hpp>

#include <chrono>
#include <functional>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/commands.h"
#include "app/update_install.h"
#include "app/updater.h"
#include "host/app_core.h"
#include "host/browser_pages.h"
#include "host/browser_server.h"
#include "host/desktop_host.h"
#include "host/glib_loop.h"
#include "host/host_commands.h"
#include "host/launcher.h"
#include "host/page_engine.h"
#include "host/settings.h"
#include "store/platform.h"

namespace {

constexpr const char* kFatalText = "运行应用程序失败";

void reportFatal(const std::string& detail, bool gui) {
    std::cerr << kFatalText << "：" << detail << std::endl;
    if (!gui) return;
    GtkWidget* dialog =
        gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE, "%s", kFatalText);
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", detail.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), "Aqualith");
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
}

GMainLoop* gServeLoop = nullptr;

gboolean quitServe(gpointer) {
    if (gServeLoop) g_main_loop_quit(gServeLoop);
    return G_SOURCE_REMOVE;
}

// The arguments the new program gets after an update: the ones this run had.
std::vector<std::string> gRelaunchArgs;

aq::UpdaterConfig updaterConfig(const std::string& service) {
    aq::UpdaterConfig c;
    c.endpoint = aq::updateEndpoint(service);
    c.publicKey = aq::updatePublicKey();
    c.installRoot = aq::installRoot();
    c.runningVersion = std::string(aq::kProductVersion);
    c.platform = aq::platformKey();
    c.relaunchArgs = gRelaunchArgs;
    return c;
}

std::string serviceUrl() {
    std::string url = aq::serviceBaseUrl();
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

// What the window and browser mode do differently around the one wiring of
// the program in runProgram.
struct Front {
    bool desktop = false;
    int screenWidth = 0;  // logical pixels; 0 when unknown
    int screenHeight = 0;
    // Ends the main loop, so that an installed update can take over.
    std::function<void()> quit;
    // Opens the transport over the core, runs until the user is done, and
    // closes it again; returns the exit status.
    std::function<int(aq::Commands&, aq::GlibLoop&, aq::AppCore&)> run;
};

int runProgram(const Front& front) {
    aq::Commands commands;
    aq::installHostPermissions(commands);
    aq::registerHostCommands(commands, front.desktop);
    aq::GlibLoop loop;
    const aq::AppCoreSettings settings{serviceUrl(), front.screenWidth, front.screenHeight,
                                       !aq::updatePublicKey().empty()};
    // The window is the one page; browser mode gives each tab a page of its own.
    auto core =
        front.desktop ? aq::makeAppCore(commands, loop, settings) : aq::makeSharedCore(commands, loop, settings);
    // The installed version takes over; this run ends with status 0.
    aq::Updater updater(loop, updaterConfig(settings.serviceUrl), [&front](const std::filesystem::path& program) {
        aq::restoreUserEnvironment();
        aq::startDetached(program, gRelaunchArgs);
        front.quit();
    });
    aq::UpdaterCommands updaterCommands(commands, updater);
    const int status = front.run(commands, loop, *core);
    commands.setEventSink(nullptr);
    core.reset();
    return status;
}

int runServe(int port) {
    Front front;
    front.quit = [] { quitServe(nullptr); };
    front.run = [port](aq::Commands& commands, aq::GlibLoop& loop, aq::AppCore& core) {
        aq::BrowserServer server(commands, [&loop](std::function<void()> fn) { loop.post(std::move(fn)); });
        commands.setEventSink(
            [&server](const std::string& name, const nlohmann::json& payload) { server.pushEvent(name, payload); });
        auto pages = std::make_unique<aq::BrowserPages>(
            core, commands, [&server](const std::string& page, const std::string& name, const nlohmann::json& payload) {
                server.pushEvent(name, payload, page);
            });
        server.setRoute([&pages](const std::string& page, const std::string& command, const nlohmann::json& args,
                                 aq::Commands::Done done) { pages->invoke(page, command, args, std::move(done)); });
        // A stop signal right after the address is out must end the run in order.
        gServeLoop = g_main_loop_new(nullptr, FALSE);
        g_unix_signal_add(SIGINT, quitServe, nullptr);
        g_unix_signal_add(SIGTERM, quitServe, nullptr);
        server.start(port);
        std::cout << server.pageUrl() << std::endl;
        aq::signalStarted();
        g_main_loop_run(gServeLoop);
        server.stop();
        commands.setEventSink(nullptr);
        pages.reset();
        g_main_loop_unref(gServeLoop);
        gServeLoop = nullptr;
        return 0;
    };
    return runProgram(front);
}

// The window is gone, and the main page with it: its option sync still goes
// out, waiting for it at most 3 s.
void syncOptionsOnClose(aq::AppCore& core, aq::GlibLoop& loop) {
    std::shared_ptr<GMainLoop> wait(g_main_loop_new(nullptr, FALSE), g_main_loop_unref);
    auto done = std::make_shared<bool>(false);
    auto finish = [wait, done] {
        if (*done) return;
        *done = true;
        g_main_loop_quit(wait.get());
    };
    aq::takeDownMainPage(core, finish);
    loop.postDelayed(std::chrono::seconds(3), finish);
    if (!*done) g_main_loop_run(wait.get());
}

// Start-up measurement: the first frame drawn in the shown window once the
// login form is ready, and optionally another start page of the asset map.
void traceFirstPaint(aq::Commands& commands, aq::DesktopOptions& options) {
    commands.add("trace.firstPaint", [](const nlohmann::json&) {
        std::fputs("aqualith: first paint\n", stderr);
        std::fflush(stderr);
        return nlohmann::json();
    });
    options.startScript = R"JS((() => {
  const ready = () => document.querySelector('.login-page[data-ready] .login-form');
  const report = () => requestAnimationFrame(() => setTimeout(() => window.aqualithHost.invoke('trace.firstPaint')));
  const whenShown = () => {
    if (document.visibilityState === 'visible') report();
    else document.addEventListener('visibilitychange', whenShown, { once: true });
  };
  const watch = new MutationObserver(() => {
    if (!ready()) return;
    watch.disconnect();
    whenShown();
  });
  watch.observe(document, { childList: true, subtree: true, attributes: true, attributeFilter: ['data-ready'] });
})();)JS";
    if (const char* page = g_getenv("AQUALITH_START_PAGE"))
        options.startPage = std::string(aq::kAppOrigin) + "/" + page;
}

int runDesktop(int& argc, char**& argv) {
    aq::turnOffPageJit();
    if (!gtk_init_check(&argc, &argv)) {
        reportFatal("无法打开显示", false);
        return 1;
    }
    g_set_application_name("Aqualith");
    gtk_window_set_default_icon_name("aqualith");
    const bool traceStart = g_getenv("AQUALITH_STARTUP_TRACE") != nullptr;
    std::string failure;
    Front front;
    front.desktop = true;
    if (GdkMonitor* m = gdk_display_get_primary_monitor(gdk_display_get_default())) {
        GdkRectangle r;
        gdk_monitor_get_geometry(m, &r);
        front.screenWidth = r.width;
        front.screenHeight = r.height;
    }
    front.quit = [] { gtk_main_quit(); };
    front.run = [&failure, traceStart](aq::Commands& commands, aq::GlibLoop& loop, aq::AppCore& core) {
        aq::DesktopOptions options;
        options.title = aq::windowTitle(serviceUrl());
        options.dataDir = aq::dataDir();
        options.onEnd = [&failure](const std::string& why) {
            failure = why;
            gtk_main_quit();
        };
        // The page calling in means the window, the web view and the core all work.
        options.onFirstCall = [traceStart] {
            aq::signalStarted();
            if (traceStart) {
                std::fputs("aqualith: first bridge call\n", stderr);
                std::fflush(stderr);
            }
        };
        if (traceStart) traceFirstPaint(commands, options);
        aq::DesktopHost host(commands, std::move(options));
        commands.setEventSink(
            [&host](const std::string& name, const nlohmann::json& payload) { host.pushEvent(name, payload); });
        host.load();
        gtk_main();
        commands.setEventSink(nullptr);
        syncOptionsOnClose(core, loop);
        return 0;
    };
    try {
        runProgram(front);
    } catch (const std::exception& e) {
        reportFatal(e.what(), true);
        return 1;
    }
    if (!failure.empty()) {
        reportFatal(failure, true);
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Aqualith"};
    bool serve = false;
    int port = 0;
    app.add_flag("--serve", serve, "Serve the page to a browser on 127.0.0.1 instead of opening a window");
    app.add_option("--port", port, "Port for --serve (0 picks a free one)")->check(CLI::Range(0, 65535));
    app.allow_extras();  // GTK's own options
    for (int i = 1; i < argc; ++i) gRelaunchArgs.emplace_back(argv[i]);
    CLI11_PARSE(app, argc, argv);
    try {
        if (serve) return runServe(port);
        return runDesktop(argc, argv);
    } catch (const std::exception& e) {
        reportFatal(e.what(), false);
        return 1;
    }
}
