#pragma once
// The page's script engine runs without the JIT. JavaScriptCore reads that
// from the environment, which the web process inherits from us, and which
// the programs a link opens would inherit too.
#include <gio/gio.h>

#include <memory>

namespace aq {

// Call before any thread starts; a value already set wins.
void turnOffPageJit();

using LaunchContext = std::unique_ptr<GAppLaunchContext, decltype(&g_object_unref)>;

// For a URL opened in the user's own programs: their environment as it was,
// without what turnOffPageJit added.
LaunchContext userLaunchContext();

// Takes back what turnOffPageJit added, before this run starts its successor
// (an installed update): the new program must not take our switch for the user's.
void restoreUserEnvironment();

}  // namespace aq
