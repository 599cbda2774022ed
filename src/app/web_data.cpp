/*
 * Answers a request for reference data from the cache and asks the service for whatever is missing
 * in a single call. The cached values travel with that call into the reply handler, which adds and
 * caches what the service sends and passes the combined set to onData. If the call itself fails,
 * the built-in copy may fill the gaps; otherwise the user gets a toast and onData does not run.
 */
#include "app/web_data.h"

#include <chrono>

namespace aq {

namespace {

using ordered_json = nlohmann::ordered_json;

void toast(const ToastFn& show, const std::string& title) {
    if (show) show({title, "none", 3000});
}

// The service could not be reached (or gave no readable reply): the built-in
// copy stands in, announced once per run.
bool answerFromBuiltin(const WebDataHooks& hooks, const std::vector<std::string>& missing, ordered_json& result) {
    BuiltinFallback* b = hooks.builtin;
    if (!b || !b->items) return false;
    // All keys are tested before anything is written, so the built-in copy either fills every gap
    // or is not used at all.
    for (const auto& key : missing)
        if (!b->items->contains(key)) return false;
    // The built-in items are plain json, a different type from ordered_json, so each value is
    // carried over through its text.
    for (const auto& key : missing) result[key] = ordered_json::parse(b->items->at(key).dump());
    if (!b->announced) {
        b->announced = true;
        toast(hooks.showMyToast, kOfflineBuiltinToast);
    }
    if (hooks.onData) hooks.onData(result);
    return true;
}

void handleReply(GatewayClient& gateway, Cache& cache, const WebDataHooks& hooks, ordered_json result,
                 const std::vector<std::string>& missing, const GatewayResult& r) {
    if (!r.ok) {
        if (answerFromBuiltin(hooks, missing, result)) return;
        return toast(hooks.showMyToast, r.error);
    }
    const auto& reply = r.reply;
    if (!reply.is_object()) return toast(hooks.showMyToast, "网络数据为空或格式不正确！");
    auto code = reply.find("code");
    if (code == reply.end() || !code->is_number()) return toast(hooks.showMyToast, "网络数据缺少code字段！");
    auto msg = reply.find("msg");
    if (msg == reply.end() || !msg->is_string()) return toast(hooks.showMyToast, "网络数据缺少msg字段！");

    // Read as a double, so 0 and 0.0 both count as success.
    double c = code->get<double>();
    if (c == 0) {
        if (auto data = reply.find("data"); data != reply.end() && data->is_object()) {
            for (const auto& [key, value] : data->items()) {
                // Whatever keys the service sends are merged and cached, without comparing them
                // with `missing`.
                result[key] = value;
                cacheSave(cache, key, value);
            }
        }
        if (hooks.onData) hooks.onData(result);
    } else if (c == 1) {
        toast(hooks.showMyToast, msg->get<std::string>());
    } else if (c == 103) {
        toast(hooks.showMyToast, msg->get<std::string>());
        // The page is replaced 1.5 seconds after the toast. The hook is copied into the closure
        // because `hooks` is only a reference here and may be gone by then.
        if (hooks.replacePage)
            gateway.loop().postDelayed(std::chrono::milliseconds(1500),
                                       [replace = hooks.replacePage] { replace(kLoginPage); });
    }
}

}  // namespace

// The ordered type keeps "type" ahead of "param", where plain json would sort them: one item gives
// [{"type":"datebase","param":"pipe"}].
std::string webDataParamText(const std::vector<WebDataItem>& items) {
    ordered_json list = ordered_json::array();
    for (const auto& item : items) list.push_back({{"type", item.type}, {"param", item.param}});
    return list.dump();
}

void getWebData(GatewayClient& gateway, Cache& cache, std::vector<WebDataItem> items, WebDataHooks hooks) {
    ordered_json result = ordered_json::object();
    std::vector<WebDataItem> missing;
    for (auto& item : items) {
        ordered_json cached;
        try {
            cached = cacheLoad(cache, item.key());
        } catch (const StoreError&) {
            // A damaged entry would otherwise break the tool for good; the
            // service's copy replaces it.
        }
        // A null counts as missing, whether it was loaded or left over after a StoreError.
        if (cached.is_null()) {
            missing.push_back(std::move(item));
        } else {
            result[item.key()] = std::move(cached);
        }
    }
    if (missing.empty()) {
        if (hooks.onData) hooks.onData(result);
        return;
    }
    std::vector<std::string> keys;
    for (const auto& item : missing) keys.push_back(item.key());
    // Takes its copy of showMyToast before `hooks` is moved into the closure below.
    GatewayCall call{{{"act", "getWebData"}, {"paramstr", webDataParamText(missing)}}, "加载中...", hooks.showMyToast};
    // The gateway and the cache are captured by reference and must outlive the reply; the hooks,
    // cached values and keys belong to the closure.
    gateway.gatewayRequest(std::move(call), [&gateway, &cache, hooks = std::move(hooks), result = std::move(result),
                                             keys = std::move(keys)](const GatewayResult& r) {
        handleReply(gateway, cache, hooks, result, keys, r);
    });
}

}  // namespace aq
