#pragma once
// The main page's update check: when the automatic check is due, what a
// service answer means for the dialog, and which version the user dismissed.
#include <cstdint>
#include <functional>

#include <nlohmann/json.hpp>

#include "app/commands.h"
#include "app/gateway_client.h"
#include "store/cache.h"
#include "store/option_store.h"
#include "store/clock.h"

namespace aq {

inline constexpr std::int64_t kAutoCheckDelayMs = 3000;

// At start: false with "lastCheckTime" written when it was absent; true when
// more than `autoUpdateInterval` days have passed since it.
bool autoCheckDue(Cache& cache, const Options& options, std::int64_t nowMs);

struct UpdateCheckOutcome {
    bool showDialog = false;
    nlohmann::json data;     // the offer, when the dialog shows
    nlohmann::json offered;  // data.ver4update, whatever its type
    nlohmann::json toast;    // settings of a toast to show, or null
};

// Shown by a manual check when a version is offered that this program could not install.
inline constexpr const char* kUpdateNotVerifiable = "发现新版本，但本程序无法校验升级包，请到官网下载安装";

// The answer of act `checkUpdate` for a manual or an automatic check;
// writes "lastCheckTime" for code 0. Without a key to check packages
// (`verifiable` false) no version is offered.
UpdateCheckOutcome judgeUpdateReply(Cache& cache, const GatewayResult& result, bool manual, std::int64_t nowMs,
                                    bool verifiable = true);

struct UpdateCheckContext {
    Cache& cache;
    OptionStore& options;
    GatewayClient& gateway;
    Clock nowMs;             // empty: the system clock
    bool verifiable = true;  // the updater has a key to check packages with
};

// "update.autoDue", "update.check" {manual}, "update.dismissed". What `ctx`
// refers to must outlive this object, and this object `commands`' use of the handlers.
class UpdateCheckCommands {
public:
    UpdateCheckCommands(Commands& commands, UpdateCheckContext ctx);
    UpdateCheckCommands(const UpdateCheckCommands&) = delete;
    UpdateCheckCommands& operator=(const UpdateCheckCommands&) = delete;

private:
    UpdateCheckContext ctx_;
};

}  // namespace aq
