#pragma once
// When the main page synchronises the options: leaving the options panel after
// a change, and when the main page goes away. Never with a toast; a failure is
// only logged.
#include <cstdint>
#include <functional>
#include <optional>

#include "app/gateway_client.h"
#include "store/cache.h"
#include "store/option_store.h"
#include "store/clock.h"

namespace aq {

inline constexpr int kOptionsPageId = 4;

class OptionSyncHooks {
public:
    // `finished` hears every sync's result (tests, diagnostics); may be empty.
    OptionSyncHooks(GatewayClient& gateway, OptionStore& options, Cache& cache, Clock nowMs = {},
                    GatewayDone finished = {});

    // The work area's current page changed. Entering the panel copies the
    // options; leaving it compares with the copy and, after a change, stamps
    // "option_modifyTime" and starts the sync.
    void pageChanged(int from, int to);
    // The main page is taken down: the sync starts without comparing.
    // `then` runs once it has ended, whichever way (at once when nothing went out).
    void takeDown(std::function<void()> then = {});

    bool holdsCopy() const { return copy_.has_value(); }

private:
    void sync(std::function<void()> then = {});
    std::int64_t nowSeconds() const;

    GatewayClient& gateway_;
    OptionStore& options_;
    Cache& cache_;
    Clock nowMs_;
    GatewayDone finished_;
    std::optional<Options> copy_;
};

}  // namespace aq
