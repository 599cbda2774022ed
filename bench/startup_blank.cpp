// The reference for the start-up and memory benchmarks: a bare GTK window
// with a blank WebKitGTK page whose only script calls into a message handler
// at once, and again after its first frame (the same frame the program's
// start-up trace waits for). With --stay the window stays open after that.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>

static bool stay = false;

static void onMessage(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer) {
    std::fputs("blank: first bridge call\n", stderr);
    std::fflush(stderr);
}

static void onPainted(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer) {
    std::fputs("blank: first paint\n", stderr);
    std::fflush(stderr);
    if (!stay) gtk_main_quit();
}

int main(int argc, char** argv) {
    if (!gtk_init_check(&argc, &argv)) return 1;
    stay = argc > 1 && std::strcmp(argv[1], "--stay") == 0;
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    g_signal_connect(content, "script-message-received::probe", G_CALLBACK(onMessage), nullptr);
    webkit_user_content_manager_register_script_message_handler(content, "probe");
    g_signal_connect(content, "script-message-received::painted", G_CALLBACK(onPainted), nullptr);
    webkit_user_content_manager_register_script_message_handler(content, "painted");
    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, nullptr));
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 528, 585);
    gtk_container_add(GTK_CONTAINER(window), view);
    gtk_widget_show_all(window);
    webkit_web_view_load_html(
        WEBKIT_WEB_VIEW(view),
        "<!doctype html><script>webkit.messageHandlers.probe.postMessage(1);"
        "requestAnimationFrame(() => setTimeout(() => webkit.messageHandlers.painted.postMessage(1)))"
        "</script>",
        "about:blank");
    gtk_main();
    return 0;
}
