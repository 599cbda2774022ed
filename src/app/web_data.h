#pragma once
// The reference-data fetch: tables and calculation-book templates, served
// from the local cache after the first time and from the service otherwise.
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/gateway_client.h"
#include "store/cache.h"

namespace aq {

struct WebDataItem {
    std::string type;   // "datebase", "calcbook"
    std::string param;  // "pipe", "03002"
    std::string key() const { return type + "_" + param; }
};

inline constexpr const char* kLoginPage = "/pages/login/login";

// The copy of every item built into the program. Used for the items of a call
// that are neither cached nor reachable; never cached, so the service's copy
// takes its place in the cache as soon as the service answers.
struct BuiltinFallback {
    const nlohmann::json* items = nullptr;  // every built-in item under its key
    bool announced = false;                 // "离线：使用内置数据" was shown in this run
};

inline constexpr const char* kOfflineBuiltinToast = "离线：使用内置数据";

struct WebDataHooks {
    ToastFn showMyToast;
    // Called once with every requested item under its key; only on success.
    std::function<void(const nlohmann::ordered_json& result)> onData;
    // Replaces the current page (the login page after an expired login).
    std::function<void(const std::string& page)> replacePage;
    // When set: a failed call is answered from the built-in copy, if it holds
    // every missing item, instead of the failure toast.
    BuiltinFallback* builtin = nullptr;
};

// When every item is cached, onData runs before this returns and nothing is sent.
void getWebData(GatewayClient& gateway, Cache& cache, std::vector<WebDataItem> items, WebDataHooks hooks);

// The JSON text of the `paramstr` field: [{type, param}, ...] in the given order.
std::string webDataParamText(const std::vector<WebDataItem>& items);

}  // namespace aq
