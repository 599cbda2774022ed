/*
 * Runs the app in a GTK window around a WebKit web view. The constructor wires the custom scheme,
 * the injected bridge script, the signal handlers and the command groups to one shared State;
 * load() then opens the start page. Asset requests are answered from loadAsset, and page messages
 * go through Commands::invoke, whose reply settles the page's pending call. In the other
 * direction, pushEvent runs a small script in the page. Closing the window and losing the web
 * process both lead to State::end, which reports once.
 */
#include "host/desktop_host.h"

#include <gio/gio.h>

#include <filesystem>
#include <string>

#include "host/assets.h"
#include "host/bridge_script.h"
#include "host/desktop_state.h"
#include "host/page_engine.h"
#include "host/permissions.h"

namespace aq {

namespace {

// Has to be the scheme kAppOrigin begins with, or requests served here would fail isAppUri.
constexpr const char* kScheme = "aqualith";
constexpr int kInitialWidth = 528;
constexpr int kInitialHeight = 585;

bool isAppUri(const char* uri) {
    if (!uri) return false;
    std::string_view u(uri);
    std::string_view origin(kAppOrigin);
    // A bare prefix match is not enough: the origin followed by ".other" starts the same way but
    // names another host. The origin must be the whole string or be followed by a slash, and
    // testing the size first keeps the index in range.
    return u.starts_with(origin) && (u.size() == origin.size() || u[origin.size()] == '/');
}

void finishWithStatus(WebKitURISchemeRequest* request, guint status, const char* reason, std::string body,
                      const char* type) {
    // The bytes are copied, so body may go away while WebKit is still reading the stream.
    auto* bytes = g_bytes_new(body.data(), body.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(body.size()));
    webkit_uri_scheme_response_set_status(response, status, reason);
    webkit_uri_scheme_response_set_content_type(response, type);
    // Without the header the page's fetch() sees no content type at all.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", type);
    soup_message_headers_append(headers, "Content-Length", std::to_string(body.size()).c_str());
    // The response takes ownership of the headers, which is why they are missing from the unrefs
    // below.
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

// Answers one request for the app's scheme with an asset, or with 404 or 500. Every path finishes
// the request exactly once.
void serveScheme(WebKitURISchemeRequest* request, gpointer) {
    // Only the one host name is ours; aqualith://elsewhere/ gets nothing.
    if (!isAppUri(webkit_uri_scheme_request_get_uri(request)))
        return finishWithStatus(request, 404, "Not Found", "not found", "text/plain");
    std::string path = assetPathOf(webkit_uri_scheme_request_get_path(request));
    std::optional<std::string> body;
    try {
        // An empty path skips the load and falls through to the 404, as does an asset that
        // loadAsset does not find.
        if (!path.empty()) body = loadAsset(path);
    } catch (const std::exception& e) {
        // The caller is C code, so an exception must not leave this function; it becomes a 500
        // carrying its message.
        return finishWithStatus(request, 500, "Internal Server Error", e.what(), "text/plain");
    }
    if (!body) return finishWithStatus(request, 404, "Not Found", "not found", "text/plain");
    finishWithStatus(request, 200, "OK", std::move(*body), std::string(contentTypeFor(path)).c_str());
}

void launchOutside(const char* uri) {
    if (!openerUrlAllowed(uri)) return;
    // Asynchronous and without a callback: the window does not wait for the launch, and a failed
    // one goes unreported.
    g_app_info_launch_default_for_uri_async(uri, userLaunchContext().get(), nullptr, nullptr, nullptr);
}

gboolean decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    // FALSE leaves other decisions, such as those about responses, to WebKit's default handling.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    std::string_view u = uri ? uri : "";
    // The app's own pages and the two built-in blank documents may load here. A new-window request
    // never passes this test, even for an app address, so the host keeps to its single view.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        (isAppUri(uri) || u == "about:blank" || u == "about:srcdoc")) {
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    // Anything else leaves the app: the system browser shows it, never this view.
    webkit_policy_decision_ignore(decision);
    // A plain navigation that no click or key press caused is dropped silently, so a redirect by
    // script does not bring up the browser.
    if (webkit_navigation_action_is_user_gesture(action) || type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        launchOutside(uri);
    return TRUE;
}

void replyWith(WebKitScriptMessageReply* reply, JSCContext* context, const CommandReply& r) {
    if (r.ok) {
        // The result crosses as compact JSON text in a JavaScript string, which the page side has
        // to parse. With the replace handler, invalid UTF-8 in a result becomes replacement
        // characters instead of making dump throw.
        std::string text = r.result.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        JSCValue* value = jsc_value_new_string(context, text.c_str());
        webkit_script_message_reply_return_value(reply, value);
        g_object_unref(value);
    } else {
        webkit_script_message_reply_return_error_message(reply, r.error.c_str());
    }
}

// Takes one call from the page, checks its sender and shape, and hands it to the commands.
// Returning TRUE tells WebKit the reply is dealt with here, at once or later.
gboolean onScriptMessage(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
    auto* state = static_cast<DesktopHost::State*>(data);
    if (!state->firstCallSeen) {
        // Set before the callback runs, so a message arriving during it cannot trigger it again.
        state->firstCallSeen = true;
        if (state->options.onFirstCall) state->options.onFirstCall();
    }
    // The bridge belongs to the app's own page; nothing else that got loaded may use it.
    if (!isAppUri(webkit_web_view_get_uri(state->view))) {
        webkit_script_message_reply_return_error_message(reply, "bridge refused for this page");
        return TRUE;
    }
    char* text = jsc_value_to_string(value);
    // With exceptions off, bad text gives a discarded value, which fails the is_object test below.
    // The page must send a JSON string: a plain object would arrive as "[object Object]" and be
    // refused.
    nlohmann::json call = nlohmann::json::parse(text ? text : "", nullptr, false);
    g_free(text);
    if (!call.is_object() || !call.contains("command") || !call["command"].is_string()) {
        webkit_script_message_reply_return_error_message(reply, "bad bridge message");
        return TRUE;
    }
    // A call without args gets an empty object; an explicit null is passed on as null.
    nlohmann::json args = call.contains("args") ? call["args"] : nlohmann::json::object();
    JSCContext* context = jsc_value_get_context(value);
    // A command may answer after this handler has returned, so the reply and its context are kept
    // alive until then. The lambda holds bare pointers and releases both when it runs, so a
    // command must call it exactly once.
    g_object_ref(context);
    webkit_script_message_reply_ref(reply);
    state->commands.invoke(call["command"].get<std::string>(), args, [reply, context](CommandReply r) {
        replyWith(reply, context, r);
        webkit_script_message_reply_unref(reply);
        g_object_unref(context);
    });
    return TRUE;
}

void onWebProcessGone(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
    auto* state = static_cast<DesktopHost::State*>(data);
    // The text is non-empty in both cases, which sets a failure apart from the empty string of an
    // ordinary close. Any reason but the memory limit gets the second message.
    state->end(reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "网页进程内存超限" : "网页进程意外退出");
}

gboolean onDelete(GtkWidget*, GdkEvent*, gpointer data) {
    static_cast<DesktopHost::State*>(data)->end("");
    return FALSE;
}

// Remembers the latest press in the form gtk_window_begin_move_drag expects: button, root position
// and time. FALSE lets the press travel on to the page.
gboolean onPress(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* state = static_cast<DesktopHost::State*>(data);
    state->pressButton = event->button;
    state->pressRootX = static_cast<gint>(event->x_root);
    state->pressRootY = static_cast<gint>(event->y_root);
    state->pressTime = event->time;
    return FALSE;
}

// With GDK_FUNC_ALL set, the other bits are taken away rather than added, so this combination
// removes maximise.
void onRealize(GtkWidget* widget, gpointer) {
    // Every window-manager function except maximise.
    gdk_window_set_functions(gtk_widget_get_window(widget),
                             static_cast<GdkWMFunction>(GDK_FUNC_ALL | GDK_FUNC_MAXIMIZE));
}

gboolean onWindowState(GtkWidget* widget, GdkEventWindowState* event, gpointer) {
    // A window manager that ignores the hint (a title-bar double click) is undone.
    if ((event->changed_mask & GDK_WINDOW_STATE_MAXIMIZED) && (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED))
        gtk_window_unmaximize(GTK_WINDOW(widget));
    return FALSE;
}

}  // namespace

// The first reason wins: if the web process dies and the window is then closed, onEnd hears only
// of the process. The flag is set before the call, so an onEnd that leads back here does nothing
// more.
void DesktopHost::State::end(const std::string& failure) {
    if (ended) return;
    ended = true;
    if (options.onEnd) options.onEnd(failure);
}

DesktopHost::DesktopHost(Commands& commands, DesktopOptions options)
    : state_(std::make_unique<State>(commands, std::move(options))) {
    // Signal handlers receive this address, so the State must stay in place until the destructor
    // has disconnected them.
    State& s = *state_;
    std::error_code ec;
    // A directory that already exists is no error; a real failure stops construction before any
    // WebKit object is made.
    std::filesystem::create_directories(s.options.dataDir, ec);
    if (ec) throw std::runtime_error("cannot create " + s.options.dataDir.string() + ": " + ec.message());

    std::string data = (s.options.dataDir / "webview").string();
    std::string cache = (s.options.dataDir / "webview-cache").string();
    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new("base-data-directory", data.c_str(),
                                                                        "base-cache-directory", cache.c_str(), nullptr);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);
    webkit_web_context_register_uri_scheme(context, kScheme, serveScheme, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // Marked secure so that WebKit treats the app's pages as a secure context, and CORS-enabled so
    // that cross-origin requests to the scheme are possible.
    webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    WebKitUserScript* script =
        webkit_user_script_new(std::string(hostBridgeScript()).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    // Added after the bridge script; both are injected at document start, before the page's own
    // scripts, and in the top frame only.
    if (!s.options.startScript.empty()) {
        script = webkit_user_script_new(s.options.startScript.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(content, script);
        webkit_user_script_unref(script);
    }
    std::string signal = "script-message-with-reply-received::" + std::string(kBridgeHandlerName);
    // Connected before the handler is registered, so no message can arrive without a listener.
    g_signal_connect(content, signal.c_str(), G_CALLBACK(onScriptMessage), &s);
    if (!webkit_user_content_manager_register_script_message_handler_with_reply(
            content, std::string(kBridgeHandlerName).c_str(), nullptr)) {
        g_object_unref(content);
        g_object_unref(context);
        throw std::runtime_error("cannot register the page bridge");
    }

    s.view = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
    // The view holds its own references to both objects by now.
    g_object_unref(content);
    g_object_unref(context);
    WebKitSettings* settings = webkit_web_view_get_settings(s.view);
    webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
    // Presence is what counts: AQUALITH_DEVTOOLS set to "0" or to nothing still enables the tools.
    webkit_settings_set_enable_developer_extras(settings, g_getenv("AQUALITH_DEVTOOLS") != nullptr);
    g_signal_connect(s.view, "decide-policy", G_CALLBACK(decidePolicy), &s);
    g_signal_connect(s.view, "web-process-terminated", G_CALLBACK(onWebProcessGone), &s);
    g_signal_connect(s.view, "button-press-event", G_CALLBACK(onPress), &s);

    s.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // Our own reference keeps the window object valid after GTK destroys it, until the destructor
    // lets go.
    g_object_ref_sink(s.window);
    gtk_window_set_title(GTK_WINDOW(s.window), s.options.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(s.window), kInitialWidth, kInitialHeight);
    gtk_window_set_position(GTK_WINDOW(s.window), GTK_WIN_POS_CENTER);
    gtk_window_set_resizable(GTK_WINDOW(s.window), TRUE);
    s.wantedWidth = kInitialWidth;
    s.wantedHeight = kInitialHeight;
    g_signal_connect(s.window, "realize", G_CALLBACK(onRealize), &s);
    g_signal_connect(s.window, "window-state-event", G_CALLBACK(onWindowState), &s);
    g_signal_connect(s.window, "delete-event", G_CALLBACK(onDelete), &s);
    gtk_container_add(GTK_CONTAINER(s.window), GTK_WIDGET(s.view));
    // Realised but not mapped: the page decides when the window appears.
    gtk_widget_show(GTK_WIDGET(s.view));
    // Creates the GDK window now, which fires onRealize; that handler must therefore be connected
    // already.
    gtk_widget_realize(s.window);

    // Registered last, once the State holds both the view and the window.
    registerWindowCommands(s);
    registerOpenerCommands(commands);
    registerBookCommands(s);
    registerFileCommands(s);
}

DesktopHost::~DesktopHost() {
    if (state_->window) {
        // Handlers go first, so that nothing emitted during the teardown reaches the State.
        g_signal_handlers_disconnect_by_data(state_->window, state_.get());
        g_signal_handlers_disconnect_by_data(state_->view, state_.get());
        g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(state_->view), state_.get());
        gtk_widget_destroy(state_->window);
        g_object_unref(state_->window);
    }
}

void DesktopHost::load() { webkit_web_view_load_uri(state_->view, state_->options.startPage.c_str()); }

void DesktopHost::pushEvent(const std::string& name, const nlohmann::json& payload) {
    // An event "tick" with payload {"n":1} runs __emit("tick",{"n":1}). Dumping the name as JSON
    // quotes and escapes it for the script. If the page has no aqualithHost yet, the && stops
    // there and the event is lost without an error.
    std::string script = "window.aqualithHost&&window.aqualithHost.__emit(" + nlohmann::json(name).dump() + "," +
                         payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + ")";
    webkit_web_view_evaluate_javascript(state_->view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

GtkWindow* DesktopHost::window() const { return GTK_WINDOW(state_->window); }
WebKitWebView* DesktopHost::view() const { return state_->view; }

}  // namespace aq
