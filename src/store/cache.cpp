#include "store/cache.h"

#include "store/clock.h"

#include <iostream>

#include "store/text_codec.h"

namespace aq {

namespace {

void toast(Cache& cache, std::string_view prefix, const std::exception& e) {
    if (cache.systemToast) cache.systemToast(std::string(prefix) + e.what());
}

std::int64_t now(Cache& cache) { return readClock(cache.nowMs); }

bool isVersionCode(const nlohmann::ordered_json& ver) { return ver.is_number() && ver.get<double>() == kVersionCode; }

// Absent, null or 0 means no save time; a save time that is not a number
// cannot be compared and so never expires.
bool expired(const nlohmann::ordered_json& entry, std::int64_t nowMs) {
    auto it = entry.find("save");
    if (it == entry.end() || it->is_null()) return true;
    if (!it->is_number()) return false;
    if (it->is_number_float()) {
        double saved = it->get<double>();
        return saved == 0 || static_cast<double>(nowMs) - saved > static_cast<double>(kCacheMaxAgeMs);
    }
    if (it->is_number_unsigned() && it->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
        return false;  // saved in the far future
    std::int64_t saved = it->get<std::int64_t>();
    return saved == 0 || nowMs - saved > kCacheMaxAgeMs;
}

}  // namespace

void cacheSave(Cache& cache, std::string_view name, const nlohmann::ordered_json& data) {
    try {
        nlohmann::ordered_json entry = nlohmann::ordered_json::object();
        if (!data.is_discarded()) entry["data"] = data;
        entry["ver"] = kVersionCode;
        entry["save"] = now(cache);
        cache.store.set(encodeText(name), encodeText(entry.dump()));
    } catch (const std::exception& e) {
        toast(cache, "保存缓存失败：", e);
    }
}

nlohmann::ordered_json cacheLoad(Cache& cache, std::string_view name, bool checkAge) {
    std::string text;
    try {
        text = cache.store.get(encodeText(name));
    } catch (const std::exception& e) {
        toast(cache, "读取缓存失败：", e);
        return nullptr;
    }
    if (text.empty()) return nullptr;

    nlohmann::ordered_json entry;
    try {
        entry = nlohmann::ordered_json::parse(decodeText(text));
    } catch (const nlohmann::json::parse_error& e) {
        throw StoreError(e.what());
    }

    if (!entry.is_object() || !entry.contains("ver") || !isVersionCode(entry["ver"])) {
        cacheRemove(cache, name);
        return nullptr;
    }

    if (checkAge) {
        try {
            if (expired(entry, now(cache))) {
                std::clog << "删除了key " << name << '\n';
                cacheRemove(cache, name);
                return nullptr;
            }
        } catch (const std::exception& e) {
            toast(cache, "检查缓存过期时间出错：", e);
            return nullptr;
        }
    }

    auto it = entry.find("data");
    return it == entry.end() ? nlohmann::ordered_json() : *it;
}

void cacheRemove(Cache& cache, std::string_view name) {
    try {
        cache.store.remove(encodeText(name));
    } catch (const std::exception& e) {
        toast(cache, "移除缓存失败：", e);
    }
}

nlohmann::ordered_json cacheLoadOrNull(Cache& cache, std::string_view name) {
    try {
        return cacheLoad(cache, name);
    } catch (const std::exception& e) {
        std::cerr << "读取缓存失败: " << name << ": " << e.what() << '\n';
        return nullptr;
    }
}

}  // namespace aq
