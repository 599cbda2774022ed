/*
 * Decides when an automatic update check is due, turns the service's reply into a toast or a
 * dialog, and offers both as commands. `update.check` sends the request, judges the reply and
 * keeps the offered version in a value its handlers share. `update.dismissed` writes that value to
 * the cache, where later automatic checks compare it with the new offer. The cache also holds the
 * time of the last check, which paces the automatic ones.
 */
#include "app/update_check.h"

#include <memory>

#include "app/gateway_acts.h"
#include "app/gateway_reply.h"

namespace aq {

using nlohmann::json;

namespace {

// True only for a non-empty object or array, so `{}`, `[]`, null and plain strings all count as no
// offer. `data` is filled whenever the member exists, even when the result is false.
bool hasMembers(const nlohmann::ordered_json& reply, nlohmann::ordered_json& data) {
    auto d = reply.find("data");
    if (d == reply.end()) return false;
    data = *d;
    return (d->is_object() || d->is_array()) && !d->empty();
}

}  // namespace

bool autoCheckDue(Cache& cache, const Options& options, std::int64_t nowMs) {
    if (!options.autoUpdate) return false;
    nlohmann::ordered_json last = cacheLoadOrNull(cache, "lastCheckTime");
    // A value that is not a number is treated like a missing one: the waiting period starts now.
    if (!last.is_number()) {
        cacheSave(cache, "lastCheckTime", nowMs);
        return false;
    }
    // The leading 24.0 keeps the product in floating point: 30 days are 2,592,000,000 ms, more
    // than a 32-bit int holds. Exactly one interval is not yet due, nor is a clock that was set
    // back.
    const double interval = 24.0 * options.autoUpdateInterval * 3600.0 * 1000.0;
    return static_cast<double>(nowMs) - last.get<double>() > interval;
}

UpdateCheckOutcome judgeUpdateReply(Cache& cache, const GatewayResult& result, bool manual, std::int64_t nowMs,
                                    bool verifiable) {
    UpdateCheckOutcome out;
    out.toast = nullptr;
    out.offered = nullptr;
    // Both failure exits leave "lastCheckTime" alone, so an automatic check that failed stays due.
    if (!result.ok) {
        if (manual) out.toast = toastJson(Toast::plain(result.error, 3000));
        return out;
    }
    const int code = replyCode(result.reply);
    if (code != 0) {
        if (manual) out.toast = toastJson(Toast::plain(replyMsg(result.reply), 3000));
        return out;
    }
    nlohmann::ordered_json data;
    if (hasMembers(result.reply, data)) {
        // The offer is null when `data` is an array or lacks the member. A null offer never counts
        // as dismissed, so the dialog still shows for it.
        out.offered = data.is_object() && data.contains("ver4update") ? json::parse(data["ver4update"].dump()) : json();
        nlohmann::ordered_json canceled = cacheLoadOrNull(cache, "canceledVersion");
        // Same value and type: "19" and 19 are different versions.
        const bool dismissed = !canceled.is_null() && json::parse(canceled.dump()) == out.offered;
        if (!verifiable) {
            // "立即升级" could only fail: say so on demand, stay quiet otherwise.
            if (manual) out.toast = toastJson(Toast::plain(kUpdateNotVerifiable, 3000));
        } else if (manual || !dismissed) {
            out.showDialog = true;
            out.data = json::parse(data.dump());
        }
    } else if (manual) {
        out.toast = toastJson(Toast::plain(replyMsg(result.reply)));
    }
    cacheSave(cache, "lastCheckTime", nowMs);
    return out;
}

UpdateCheckCommands::UpdateCheckCommands(Commands& commands, UpdateCheckContext ctx) : ctx_(std::move(ctx)) {
    UpdateCheckContext* c = &ctx_;
    auto now = [c] { return readClock(c->nowMs); };
    // The version of the dialog on screen; the page's close writes it as dismissed.
    auto offered = std::make_shared<json>(nullptr);
    commands.add({
        {"update.autoDue",
         [c, now](const json&) {
             return json{{"due", autoCheckDue(c->cache, c->options.get(), now())}, {"delayMs", kAutoCheckDelayMs}};
         }},
        {"update.check",
         [c, &commands, now, offered](const json& a, Commands::Done done) {
             const bool manual = a.value("manual", false);
             ToastFn toast;
             if (manual) toast = toastThroughEvents(commands.eventSink());
             checkUpdate(c->gateway, toast, [c, manual, now, offered, done](const GatewayResult& r) {
                 UpdateCheckOutcome o = judgeUpdateReply(c->cache, r, manual, now(), c->verifiable);
                 // A check that shows no dialog leaves the remembered version alone, so a later
                 // dismissal still refers to the last dialog shown.
                 if (o.showDialog) *offered = o.offered;
                 done(CommandReply{true, json{{"show", o.showDialog}, {"data", o.data}, {"toast", o.toast}}, {}});
             });
         }},
        {"update.dismissed",
         [c, offered](const json&) {
             // Before any dialog has shown this stores null, which judgeUpdateReply reads as
             // nothing dismissed.
             cacheSave(c->cache, "canceledVersion", nlohmann::ordered_json::parse(offered->dump()));
             return json::object();
         }},
    });
}

}  // namespace aq
