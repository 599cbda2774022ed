// The real window and web view under Xvfb: the page loaded from the asset
// map drives the host through its bridge, as it does in use.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/commands.h"
#include "host/desktop_host.h"
#include "host/host_commands.h"
#include "host/permissions.h"

namespace aq {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// Drives DesktopHost with its real window and WebKit view, and the built executable as a child
// process. GTK, the web view and the bridge share the default main context, so nothing moves
// unless a test turns it through spinUntil or spinFor. runInPage sends a script into the page and
// waits for its result; calls the page makes to the host pass the fixture's gate, which notes each
// name before the permission check. Window state is polled, because the X server applies changes
// some time after they are asked for.
bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    auto end = Clock::now() + limit;
    while (!done() && Clock::now() < end)
        if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
    return done();
}

void spinFor(std::chrono::milliseconds span) {
    auto end = Clock::now() + span;
    while (Clock::now() < end)
        if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
}

// Carries the answer from jsFinished to runInPage. It lives on runInPage's stack, and finished is
// set last, once value or error is filled in.
struct JsCall {
    bool finished = false;
    json value;
    std::string error;
};

// Finishes the asynchronous call. A null value means the script threw or its promise was rejected,
// and the message then comes from the GError, which has to be freed here.
void jsFinished(GObject* view, GAsyncResult* result, gpointer data) {
    auto* call = static_cast<JsCall*>(data);
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
    if (value) {
        char* text = jsc_value_to_json(value, 0);
        // undefined has no JSON form, so a null text becomes a json null. Parsing with exceptions
        // off matters because this runs inside a C callback, through which nothing may be thrown.
        call->value = text ? json::parse(text, nullptr, false) : json();
        g_free(text);
        g_object_unref(value);
    } else {
        call->error = error ? error->message : "failed";
        g_clear_error(&error);
    }
    call->finished = true;
}

// Runs an async function body in the page and returns what it resolves to.
json runInPage(WebKitWebView* view, const std::string& body) {
    JsCall call;
    // The body runs as an async function, so it may use await and must return its result. Length
    // -1 means a null-terminated string.
    webkit_web_view_call_async_javascript_function(view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                                   jsFinished, &call);
    EXPECT_TRUE(spinUntil([&] { return call.finished; })) << body;
    EXPECT_EQ(call.error, "") << body;
    return call.value;
}

std::string readAll(FILE* p) {
    std::string out;
    char buf[4096];
    while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    return out;
}

// The size as the X server has it, not the one GTK last asked for. A window not yet realised has
// no GdkWindow and gives all zeros.
GdkRectangle xGeometry(GtkWindow* window) {
    GdkRectangle r{0, 0, 0, 0};
    if (GdkWindow* w = gtk_widget_get_window(GTK_WIDGET(window)))
        gdk_window_get_geometry(w, &r.x, &r.y, &r.width, &r.height);
    return r;
}

// Gives each test a fresh host, command table and data folder. called holds the command names in
// order of arrival, and ended stays empty as long as the host has not reported its end.
class DesktopWindow : public ::testing::Test {
protected:
    void SetUp() override {
        dataDir = std::filesystem::temp_directory_path() / ("aq_window_test_" + std::to_string(::getpid()));
        installHostPermissions(commands);
        // Records what reaches the dispatcher, after the real permission check.
        commands.setGate([this](std::string_view name) {
            // Recorded before the check, so a refused command is listed too.
            called.emplace_back(name);
            checkHostPermission(name);
        });
        registerHostCommands(commands, true);
        DesktopOptions options;
        options.title = "Aqualith（calc.example.test）";
        options.dataDir = dataDir;
        // An empty reason is stored as "closed", so that an empty ended can only mean that onEnd
        // was not called.
        options.onEnd = [this](const std::string& why) { ended = why.empty() ? "closed" : why; };
        host = std::make_unique<DesktopHost>(commands, std::move(options));
    }
    void TearDown() override {
        // The host goes first, while commands, which it was built on, still exists. The short spin
        // then lets pending GTK and WebKit work finish before the data folder is removed.
        host.reset();
        spinFor(std::chrono::milliseconds(50));
        std::filesystem::remove_all(dataDir);
    }

    // Loads the given address, or the host's own start page for nullptr, and returns once the load
    // has finished. The ASSERT inside ends this helper alone, not the test that called it.
    void loadAndWait(const char* uri = nullptr) {
        bool loaded = false;
        // The unary plus turns the lambda into a plain function pointer, which G_CALLBACK can
        // cast.
        gulong id = g_signal_connect(host->view(), "load-changed",
                                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer d) {
                                         if (e == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(d) = true;
                                     }),
                                     &loaded);
        if (uri) webkit_web_view_load_uri(host->view(), uri);
        else host->load();
        ASSERT_TRUE(spinUntil([&] { return loaded; }));
        // The handler points at the local loaded, so it must be gone before this returns; a later
        // load would otherwise write to a dead variable.
        g_signal_handler_disconnect(host->view(), id);
    }

    // Shown in GTK's books and also mapped on the screen; the first alone can be true before the
    // window is up.
    bool visible() {
        return gtk_widget_get_visible(GTK_WIDGET(host->window())) && gtk_widget_get_mapped(GTK_WIDGET(host->window()));
    }

    std::filesystem::path dataDir;
    Commands commands;
    std::vector<std::string> called;
    std::unique_ptr<DesktopHost> host;
    std::string ended;
};

TEST_F(DesktopWindow, StaysHiddenUntilThePageShowsIt) {
    EXPECT_FALSE(visible());
    EXPECT_STREQ(gtk_window_get_title(host->window()), "Aqualith（calc.example.test）");
    // A document that never calls show leaves the window hidden.
    loadAndWait("aqualith://app/lib/host.js");
    // A fixed wait, since there is no event to wait for when nothing should happen.
    spinFor(std::chrono::milliseconds(500));
    EXPECT_FALSE(visible());

    loadAndWait();
    ASSERT_TRUE(spinUntil([&] { return visible(); })) << "the page did not show the window";
    ASSERT_TRUE(spinUntil([&] {
        GdkRectangle g = xGeometry(host->window());
        return g.width == 528 && g.height == 585;
    }));
    // Shows that the page asked for the window through the bridge, rather than the host showing it
    // by itself.
    EXPECT_TRUE(std::find(called.begin(), called.end(), "window.show") != called.end());
    EXPECT_EQ(runInPage(host->view(), "return document.getElementById('app').childElementCount > 0"), true);
}

TEST_F(DesktopWindow, SetWindowSizeResizesCentresAndReportsTheLogicalSize) {
    loadAndWait();
    ASSERT_TRUE(spinUntil([&] { return visible(); }));
    json size = runInPage(host->view(),
                          "const m = await import('./lib/host.js');"
                          "await m.setWindowSize(710, 738);"
                          "return m.isDesktopHost() ? 'host' : 'browser';");
    EXPECT_EQ(size, "host");
    // The promise can resolve before the window manager has applied the resize, so the real
    // geometry is polled.
    ASSERT_TRUE(spinUntil([&] {
        GdkRectangle g = xGeometry(host->window());
        return g.width == 710 && g.height == 738;
    }));
    json reported = runInPage(host->view(), "const m = await import('./lib/host.js'); return await m.getWindowSize();");
    // A list of two-element lists that start with a string becomes a json object, here
    // {"w":710,"h":738}; the flat list of flags further down becomes an array.
    EXPECT_EQ(reported, (json{{"w", 710}, {"h", 738}}));

    GdkMonitor* monitor =
        gdk_display_get_monitor_at_window(gdk_display_get_default(), gtk_widget_get_window(GTK_WIDGET(host->window())));
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    int x = 0, y = 0;
    ASSERT_TRUE(spinUntil([&] {
        gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(host->window())), &x, &y);
        // Centred in the work area, which leaves out panels: at 1280 wide the left edge belongs at
        // (1280 - 710) / 2 = 285. One pixel is allowed for the halving of odd remainders.
        return std::abs(x - (area.x + (area.width - 710) / 2)) <= 1;
    })) << "x="
        << x;
    EXPECT_LE(std::abs(y - (area.y + (area.height - 738) / 2)), 1);

    json flags =
        runInPage(host->view(),
                  "const w = aqualithHost.window.getCurrentWindow();"
                  "return [await w.isVisible(), await w.isResizable(), await w.isMaximizable(), await w.title()];");
    EXPECT_EQ(flags, (json{true, true, false, "Aqualith（calc.example.test）"}));
}

TEST_F(DesktopWindow, TheShownPageIsNotBlank) {
    loadAndWait();
    ASSERT_TRUE(spinUntil([&] { return visible(); }));
    spinFor(std::chrono::milliseconds(800));  // let the first frames reach the X server
    GdkWindow* w = gtk_widget_get_window(GTK_WIDGET(host->window()));
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(w, 0, 0, gdk_window_get_width(w), gdk_window_get_height(w));
    ASSERT_NE(shot, nullptr);
    std::set<uint32_t> colours;
    // A pixbuf row may be padded, so rows are stepped by stride and not by width times channels.
    int n = gdk_pixbuf_get_n_channels(shot), stride = gdk_pixbuf_get_rowstride(shot);
    const guchar* px = gdk_pixbuf_get_pixels(shot);
    // Every second pixel both ways is enough: a 528x585 shot gives 264 × 293 = 77352 samples.
    for (int yy = 0; yy < gdk_pixbuf_get_height(shot); yy += 2)
        for (int xx = 0; xx < gdk_pixbuf_get_width(shot); xx += 2) {
            const guchar* p = px + yy * stride + xx * n;
            // Packs red, green and blue into one number, 255, 128, 0 giving 0xFF8000. Alpha, if
            // there is one, is left out.
            colours.insert(p[0] << 16 | p[1] << 8 | p[2]);
        }
    g_object_unref(shot);
    // Text and the coloured title bar give many colours; an unpainted view gives one or two.
    EXPECT_GT(colours.size(), 20u);
}

TEST_F(DesktopWindow, RefusesWhatIsNotGranted) {
    loadAndWait();
    // r turns a rejection into its message, so one refused call does not end the script and the
    // six answers come back together. The first two and close fail on permission, the others on
    // their arguments.
    json out = runInPage(host->view(),
                         "const r = (p) => p.then(() => 'resolved', (e) => e.message);"
                         "return [await r(aqualithHost.process.relaunch()),"
                         "        await r(aqualithHost.process.exit(0)),"
                         "        await r(aqualithHost.opener.openUrl('file:///etc/passwd')),"
                         "        await r(aqualithHost.opener.openUrl('javascript:alert(1)')),"
                         "        await r(aqualithHost.window.getCurrentWindow().close()),"
                         "        await r(aqualithHost.window.getCurrentWindow().setSize({width: 'x', height: 1}))];");
    ASSERT_TRUE(out.is_array());
    ASSERT_EQ(out.size(), 6u);
    EXPECT_EQ(out[0], "process.relaunch not allowed");
    EXPECT_EQ(out[1], "process.exit not allowed");
    EXPECT_EQ(out[2], "opener.openUrl: URL scheme not allowed");
    EXPECT_EQ(out[3], "opener.openUrl: URL scheme not allowed");
    EXPECT_EQ(out[4], "window.close not allowed");
    EXPECT_EQ(out[5], "window.setSize: width must be a number");
    // Neither the refused exit nor the refused close may have ended the host.
    EXPECT_TRUE(ended.empty()) << ended;
}

TEST_F(DesktopWindow, AssetsAnswerWithTypeOr404AndNavigationStaysHome) {
    loadAndWait();
    json out = runInPage(host->view(),
                         "const a = await fetch('./no/such/file.js');"
                         "const b = await fetch('./vendor/preact.mjs');"
                         "return [a.status, b.status, b.headers.get('content-type')];");
    EXPECT_EQ(out, (json{404, 200, "text/javascript; charset=utf-8"}));

    // The script returns before the navigation is decided, hence the wait below before the address
    // is read.
    runInPage(host->view(), "location.href = 'file:///etc/passwd'; return 0;");
    spinFor(std::chrono::milliseconds(300));
    // Compared by prefix, so a query or fragment after index.html does not matter.
    EXPECT_TRUE(std::string_view(webkit_web_view_get_uri(host->view())).starts_with("aqualith://app/index.html"))
        << webkit_web_view_get_uri(host->view());
}

TEST_F(DesktopWindow, EventsReachThePageAndTheDragMarkerStartsAMove) {
    loadAndWait();
    // The list hangs on window because each runInPage body has its own scope, and the later script
    // that reads it must see the same one.
    runInPage(host->view(), "window.seen = []; aqualithHost.on('toast', (p) => seen.push(p.title)); return 0;");
    host->pushEvent("toast", {{"title", "已复制到剪贴板"}});
    json seen;
    ASSERT_TRUE(spinUntil([&] {
        seen = runInPage(host->view(), "return window.seen;");
        return seen.size() == 1;
    }));
    EXPECT_EQ(seen[0], "已复制到剪贴板");

    // Drops the names recorded while the page loaded, so that the count below covers just these
    // presses.
    called.clear();
    // Four presses, one move: the child of a marked bar, a marker set to 'false' and the right
    // button (2) must not start a drag; the left button on the bar itself must.
    runInPage(host->view(),
              "const bar = document.createElement('div'); bar.setAttribute('data-aq-drag-region', '');"
              "const child = document.createElement('span'); bar.appendChild(child);"
              "const off = document.createElement('div'); off.setAttribute('data-aq-drag-region', 'false');"
              "document.body.append(bar, off);"
              "const press = (el, button) => el.dispatchEvent(new MouseEvent('mousedown', {bubbles: true, button}));"
              "press(child, 0); press(off, 0); press(bar, 2); press(bar, 0); return 0;");
    // Waits a fixed time instead of stopping at the first call, so that a second, wrong one would
    // be counted too.
    spinFor(std::chrono::milliseconds(200));
    EXPECT_EQ(std::count(called.begin(), called.end(), "window.startDragging"), 1);
}

// The executable itself, not the classes: no display means a fatal report and a failure status.
TEST(DesktopExecutable, FailsWithAReportWithoutADisplay) {
    // Both display variables are removed, since GTK would otherwise fall back from one to the
    // other. stderr is joined in because popen reads stdout alone.
    std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY " + std::string(AQ_TEST_AQUALITH) + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out = readAll(p);
    int status = pclose(p);
    // A crash by signal also gives a nonzero status, so a proper exit is checked before its code.
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(out.find("运行应用程序失败"), std::string::npos) << out;
}

TEST(DesktopExecutable, OpensItsTitledWindowAtTheLoginSize) {
    auto data = std::filesystem::temp_directory_path() / ("aq_exe_test_" + std::to_string(::getpid()));
    // The shell starts the program in the background and prints its process id. Its output must go
    // to /dev/null: holding the pipe open, it would keep readAll from reaching the end.
    std::string cmd = "AQUALITH_SERVICE_URL=http://localhost:1 XDG_DATA_HOME=" + data.string() + " " +
                      std::string(AQ_TEST_AQUALITH) + " >/dev/null 2>&1 & echo $!";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    int pid = std::stoi(readAll(p));
    pclose(p);
    auto sh = [](const std::string& c) {
        FILE* q = popen(c.c_str(), "r");
        std::string out = readAll(q);
        pclose(q);
        return out;
    };
    // The X window exists from the start, unmapped; it is viewable once the page shows it.
    std::string line, mapState;
    auto end = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < end && mapState.find("IsViewable") == std::string::npos) {
        line = sh("xwininfo -root -tree | grep '\"Aqualith（localhost）\"' | head -1");
        std::string id;
        // The first word of an xwininfo line is the window id; the stream skips the indent before
        // it. With no such window the id stays empty and the loop tries again.
        std::istringstream(line) >> id;
        mapState = id.empty() ? "" : sh("xwininfo -id " + id + " | grep 'Map State'");
        if (mapState.find("IsViewable") == std::string::npos) g_usleep(100000);
    }
    kill(pid, SIGTERM);
    // Signal 0 only asks whether the process still exists. Up to five seconds are given, so that
    // the program has normally stopped using its data folder before it is removed.
    for (int i = 0; i < 50 && kill(pid, 0) == 0; ++i) g_usleep(100000);
    std::filesystem::remove_all(data);
    EXPECT_NE(line.find("528x585"), std::string::npos) << "no 528x585 window titled Aqualith（localhost）: " << line;
    EXPECT_NE(mapState.find("IsViewable"), std::string::npos) << mapState;
}

}  // namespace
}  // namespace aq

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Unlike gtk_init, which ends the process itself, this returns false without a display,
    // leaving room for a message that says what to do.
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "no display: run under xvfb-run\n");
        return 1;
    }
    return RUN_ALL_TESTS();
}
