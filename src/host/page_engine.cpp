#include "host/page_engine.h"

namespace aq {

namespace {

constexpr const char* kJitVariable = "JSC_useJIT";
bool jitTurnedOff = false;

}  // namespace

void turnOffPageJit() {
    // The page only renders what the core reports: the interpreter keeps up,
    // and the compilers' code and buffers would cost the web process ~15 MB.
    if (g_getenv(kJitVariable)) return;
    g_setenv(kJitVariable, "0", TRUE);
    jitTurnedOff = true;
}

LaunchContext userLaunchContext() {
    LaunchContext context(g_app_launch_context_new(), g_object_unref);
    if (jitTurnedOff) g_app_launch_context_unsetenv(context.get(), kJitVariable);
    return context;
}

void restoreUserEnvironment() {
    if (!jitTurnedOff) return;
    g_unsetenv(kJitVariable);
    jitTurnedOff = false;
}

}  // namespace aq
