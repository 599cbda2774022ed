// The page's JIT switch reaches the web process through the environment, and
// must not reach the programs a link opens; a value already set is left alone.
// Each case runs in a child process: the switch is made once per process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "host/page_engine.h"

namespace aq {
namespace {

const char* launchValue(GAppLaunchContext* context) {
    static std::string value;
    gchar** env = g_app_launch_context_get_environment(context);
    const gchar* v = g_environ_getenv(env, "JSC_useJIT");
    value = v ? v : "(unset)";
    g_strfreev(env);
    return value.c_str();
}

void expectAfterSwitch(const char* before, const char* own, const char* forLinks) {
    EXPECT_EXIT(
        {
            if (before) g_setenv("JSC_useJIT", before, TRUE);
            else g_unsetenv("JSC_useJIT");
            turnOffPageJit();
            const char* mine = g_getenv("JSC_useJIT");
            const bool ok =
                g_strcmp0(mine, own) == 0 && g_strcmp0(launchValue(userLaunchContext().get()), forLinks) == 0;
            std::exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "")
        << "JSC_useJIT before: " << (before ? before : "(unset)");
}

TEST(PageEngine, TurnsTheJitOffForTheWebProcessOnly) { expectAfterSwitch(nullptr, "0", "(unset)"); }

TEST(PageEngine, LeavesAValueAlreadySetToEveryone) {
    expectAfterSwitch("1", "1", "1");
    expectAfterSwitch("0", "0", "0");
}

// The successor an update starts gets the user's environment back, so that it
// turns the switch on again itself and keeps it from the links it opens.
TEST(PageEngine, TheProgramAnUpdateStartsInheritsTheUsersValue) {
    for (const char* before : {static_cast<const char*>(nullptr), "1"}) {
        EXPECT_EXIT(
            {
                if (before) g_setenv("JSC_useJIT", before, TRUE);
                else g_unsetenv("JSC_useJIT");
                turnOffPageJit();
                restoreUserEnvironment();
                std::exit(g_strcmp0(g_getenv("JSC_useJIT"), before) == 0 ? 0 : 1);
            },
            testing::ExitedWithCode(0), "")
            << "JSC_useJIT before: " << (before ? before : "(unset)");
    }
}

}  // namespace
}  // namespace aq
