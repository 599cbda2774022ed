/*
 * Checks the host's rules as plain function calls, without a window or server: which commands and
 * link addresses are let through, and how the window title, service address and data folder are
 * worked out. Most tests walk a table of inputs and expected answers. The last one changes
 * process-wide environment variables, so it holds guards that put the old values back.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/commands.h"
#include "host/permissions.h"
#include "host/settings.h"
#include "store/platform.h"

namespace aq {
namespace {

TEST(HostPermissions, GrantsExactlyTheListedHostOperations) {
    struct Case {
        const char* command;
        bool allowed;
    };
    // Within the host namespaces whatever is not listed is refused, even the bare "window."
    // prefix. The last row differs from a listed command by one letter and passes, so the
    // namespace must match up to its dot.
    const Case cases[] = {
        {"window.setSize", true},
        {"window.center", true},
        {"window.show", true},
        {"window.hide", true},
        {"window.startDragging", true},
        {"window.scaleFactor", true},
        {"window.innerSize", true},
        {"window.title", true},
        {"window.isMaximizable", true},
        {"opener.openUrl", true},
        {"opener.revealItemInDir", true},
        {"updater.check", true},
        {"updater.downloadAndInstall", true},
        {"process.relaunch", false},
        {"process.exit", false},
        {"window.close", false},
        {"window.maximize", false},
        {"window.setTitle", false},
        {"window.setFullscreen", false},
        {"opener.openPath", false},
        {"updater.uninstall", false},
        {"window.", false},
        // Not a host namespace: the core's own commands pass the gate.
        {"app.info", true},
        {"tool.calculate", true},
        {"windows.setSize", true},
    };
    for (const auto& k : cases) {
        if (k.allowed) {
            EXPECT_NO_THROW(checkHostPermission(k.command)) << k.command;
        } else {
            try {
                checkHostPermission(k.command);
                ADD_FAILURE() << k.command << " was let through";
            } catch (const CommandError& e) {
                // The refusal has to name the command, since this text is what the caller is shown
                // as the error.
                EXPECT_NE(std::string(e.what()).find(k.command), std::string::npos);
            }
        }
    }
}

TEST(HostPermissions, OpenerTakesOnlyFourSchemes) {
    struct Case {
        const char* url;
        bool allowed;
    };
    const Case cases[] = {
        {"https://example.com/agreement.html", true},
        {"http://127.0.0.1:8787/privacy.html", true},
        {"HTTPS://EXAMPLE.COM", true},
        {"mailto:support@example.com", true},
        {"tel:4008001234", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"aqualith://app/index.html", false},
        {"ftp://example.com", false},
        {"https:example.com", false},
        {"https://", false},
        {"mailto:", false},
        {" https://example.com", false},
        {"", false},
        {"/usr/bin/xterm", false},
        {"smb://server/share", false},
    };
    for (const auto& k : cases) EXPECT_EQ(openerUrlAllowed(k.url), k.allowed) << k.url;
}

TEST(HostSettings, TitleCarriesTheServiceHostName) {
    struct Case {
        const char* url;
        const char* host;
    };
    const Case cases[] = {
        {"http://127.0.0.1:8787", "127.0.0.1"},
        {"https://www.example.com/", "www.example.com"},
        {"https://user:pw@api.example.com:443/x?y#z", "api.example.com"},
        {"http://[::1]:8787/", "::1"},
        {"no-scheme", ""},
    };
    for (const auto& k : cases) EXPECT_EQ(hostNameOf(k.url), k.host) << k.url;
    EXPECT_EQ(windowTitle("http://127.0.0.1:8787"), "Aqualith（127.0.0.1）");
}

// Restores one variable at the end of the scope, also when an assertion leaves the test early. It
// keeps the name as a pointer, so the name must outlive the guard; string literals do.
class EnvGuard {
public:
    explicit EnvGuard(const char* name) : name_(name) {
        const char* v = std::getenv(name);
        // Copied at once, because a later setenv may invalidate what getenv returned.
        if (v) old_ = v;
        // Tells a variable that was unset from one that was empty, so the destructor can unset it
        // again.
        had_ = v != nullptr;
    }
    ~EnvGuard() {
        if (had_) setenv(name_, old_.c_str(), 1);
        else unsetenv(name_);
    }

private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

TEST(HostSettings, EnvironmentOverridesServiceAddressAndDataFolder) {
    EnvGuard url("AQUALITH_SERVICE_URL"), xdg("XDG_DATA_HOME"), home("HOME");
    // Cleared first, so that a value from the surrounding shell cannot hide the built-in default.
    unsetenv("AQUALITH_SERVICE_URL");
    EXPECT_EQ(serviceBaseUrl(), AQ_TEST_SERVICE_URL);
    setenv("AQUALITH_SERVICE_URL", "http://127.0.0.1:9999", 1);
    EXPECT_EQ(serviceBaseUrl(), "http://127.0.0.1:9999");

    setenv("HOME", "/home/u", 1);
    setenv("XDG_DATA_HOME", "/data/x", 1);
    EXPECT_EQ(dataDir(), "/data/x/aqualith");
    setenv("XDG_DATA_HOME", "relative/dir", 1);  // ignored, as the XDG rules say
    EXPECT_EQ(dataDir(), "/home/u/.local/share/aqualith");
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(dataDir(), "/home/u/.local/share/aqualith");
}

}  // namespace
}  // namespace aq
