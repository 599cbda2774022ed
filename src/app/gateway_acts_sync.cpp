/*
 * Exchanges the user's options with the service and stores what comes back. The request carries
 * the local record with the modify time last received, and a usable reply replaces both. Refusals
 * are shaped like service replies, so callers handle one kind of result. The reply is adopted
 * before the caller's `done` runs.
 */
#include <cstdlib>

#include "app/gateway_acts.h"
#include "store/option_store.h"
#include "store/user_store.h"

namespace aq {

namespace {

using ordered_json = nlohmann::ordered_json;

inline constexpr const char* kModifyTimeEntry = "option_modifyTime";

// A stored or received stamp as a number; 0 when it is none.
double numberOf(const ordered_json& value) {
    if (value.is_number()) return value.get<double>();
    if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        char* end = nullptr;
        double d = std::strtod(text.c_str(), &end);
        // The whole text must be a number: "12" gives 12, while "12abc" and "" fall through to 0.
        if (!text.empty() && end && *end == '\0') return d;
    }
    return 0;
}

ordered_json numberJson(double d) {
    // Whole values are written as integers, so 1700.0 dumps as 1700 and not 1700.0.
    if (d == static_cast<double>(static_cast<long long>(d))) return static_cast<long long>(d);
    return d;
}

// Arrives as a completed exchange with code 1, since callers look at `code`. It is posted to the
// loop so that `done` does not run before syncOption returns.
void refuse(GatewayClient& g, GatewayDone done, const char* msg) {
    ordered_json reply = {{"code", 1}};
    if (msg) reply["msg"] = msg;
    g.loop().post([done = std::move(done), reply = std::move(reply)] { done({true, reply, {}}); });
}

// `data` must hold both "options" and "modifyTime", as indexing a const object by a missing key is
// undefined; syncOption checks this first.
void adoptOptions(OptionStore& options, Cache& cache, const ordered_json& data) {
    ordered_json incoming = data["options"];
    // The options may come as an object or as JSON text. Text that does not parse becomes an empty
    // object, which changes nothing.
    if (incoming.is_string()) {
        incoming = ordered_json::parse(incoming.get<std::string>(), nullptr, false);
        if (incoming.is_discarded()) incoming = ordered_json::object();
    }
    Options next = options.get();
    // Fields are applied to a copy, and the store is updated at most once, after the last of them.
    bool changed = false;
    if (incoming.is_object())
        for (const auto& [name, value] : incoming.items()) changed |= assignOptionField(next, name, value);
    if (changed) options.update([&](Options& o) { o = next; });
    cacheSave(cache, kModifyTimeEntry, numberJson(numberOf(data["modifyTime"])));
}

}  // namespace

void syncOption(GatewayClient& g, OptionStore& options, Cache& cache, const ToastFn& toast, GatewayDone done) {
    if (!g.users().isLoggedInUser()) return refuse(g, std::move(done), nullptr);
    if (!options.get().syncOption) return refuse(g, std::move(done), "用户设置不同步");

    std::string modifyTime = numberJson(numberOf(cacheLoad(cache, kModifyTimeEntry))).dump();
    std::string record = optionsToJson(options.get()).dump();
    // `options` and `cache` are held by reference until the reply arrives, so they must outlive
    // the request.
    g.gatewayRequest({{{"act", "syncOption"}, {"modifyTime", modifyTime}, {"options", record}}, "同步配置中...", toast},
                     [&options, &cache, done = std::move(done)](const GatewayResult& r) {
                         // The null default keeps a reply without `code` from passing as code 0.
                         if (r.ok && r.reply.is_object() && r.reply.value("code", ordered_json()) == 0) {
                             auto data = r.reply.find("data");
                             if (data != r.reply.end() && data->is_object() && data->contains("modifyTime") &&
                                 data->contains("options"))
                                 adoptOptions(options, cache, *data);
                         }
                         done(r);
                     });
}

}  // namespace aq
