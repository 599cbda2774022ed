#include "host/glib_loop.h"

#include <glib.h>

namespace aq {

namespace {

gboolean runOnce(gpointer data) {
    (*static_cast<std::function<void()>*>(data))();
    return G_SOURCE_REMOVE;
}

void destroy(gpointer data) { delete static_cast<std::function<void()>*>(data); }

void attach(GSource* source, std::function<void()> fn) {
    g_source_set_callback(source, runOnce, new std::function<void()>(std::move(fn)), destroy);
    g_source_attach(source, g_main_context_default());
    g_source_unref(source);
}

}  // namespace

void GlibLoop::post(std::function<void()> fn) {
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    attach(source, std::move(fn));
}

void GlibLoop::postDelayed(std::chrono::milliseconds delay, std::function<void()> fn) {
    attach(g_timeout_source_new(static_cast<guint>(delay.count())), std::move(fn));
}

}  // namespace aq
