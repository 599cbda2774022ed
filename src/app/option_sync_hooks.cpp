/*
 * Starts the option sync when the user leaves the options page after a change, or without
 * comparing when the main page is taken down. A copy taken on entering the page is the reference
 * for the comparison.
 */
#include "app/option_sync_hooks.h"

#include <iostream>

#include "app/gateway_acts.h"

namespace aq {

OptionSyncHooks::OptionSyncHooks(GatewayClient& gateway, OptionStore& options, Cache& cache, Clock nowMs,
                                 GatewayDone finished)
    : gateway_(gateway), options_(options), cache_(cache), nowMs_(std::move(nowMs)), finished_(std::move(finished)) {}

std::int64_t OptionSyncHooks::nowSeconds() const { return readClock(nowMs_) / 1000; }

void OptionSyncHooks::pageChanged(int from, int to) {
    if (from == to) return;
    if (from == kOptionsPageId && copy_) {
        const bool changed = !(options_.get() == *copy_);
        // Dropped whether or not anything changed, so the next visit starts from a fresh copy.
        copy_.reset();
        if (changed) {
            std::clog << "选项有变化，开始同步\n";
            // Stamped before the sync starts, because the sync reads this entry.
            cacheSave(cache_, "option_modifyTime", nowSeconds());
            sync();
        } else {
            std::clog << "选项无变化，不同步\n";
        }
    }
    if (to == kOptionsPageId) copy_ = options_.get();
}

void OptionSyncHooks::takeDown(std::function<void()> then) {
    copy_.reset();
    sync(std::move(then));
}

void OptionSyncHooks::sync(std::function<void()> then) {
    // `then` is copied rather than moved, since the catch block below needs it when the sync
    // throws before anything is sent.
    GatewayDone done = [finished = finished_, then](const GatewayResult& r) {
        if (!r.ok) std::clog << "同步配置失败：" << r.error << '\n';
        if (finished) finished(r);
        if (then) then();
    };
    try {
        syncOption(gateway_, options_, cache_, ToastFn{}, std::move(done));
    } catch (const std::exception& e) {
        // An unreadable "option_modifyTime" entry, for instance: nothing is sent.
        std::clog << "同步配置失败：" << e.what() << '\n';
        if (then) then();
    }
}

}  // namespace aq
