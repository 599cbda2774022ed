#pragma once
// The local cache: JSON values under names, stamped with the version code and
// the save time. Failures become system toasts, never exceptions, except a
// stored entry that is not JSON (the caller sees that one).
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <nlohmann/json.hpp>

#include "store/local_store.h"
#include "store/product.h"

namespace aq {

inline constexpr std::int64_t kCacheMaxAgeMs = 7'776'000'000;  // 90 days

struct Cache {
    LocalStore& store;
    std::function<void(const std::string&)> systemToast;  // may be empty
    std::function<std::int64_t()> nowMs;                  // empty: the system clock
};

void cacheSave(Cache& cache, std::string_view name, const nlohmann::ordered_json& data);
// json null when there is no valid entry. Throws StoreError carrying the parse
// error when the stored text is not JSON; that entry is kept.
nlohmann::ordered_json cacheLoad(Cache& cache, std::string_view name, bool checkAge = false);
void cacheRemove(Cache& cache, std::string_view name);
// cacheLoad for a page that must open whatever the cache holds: a damaged entry
// counts as absent (null), and the damage is written to standard error.
nlohmann::ordered_json cacheLoadOrNull(Cache& cache, std::string_view name);

}  // namespace aq
