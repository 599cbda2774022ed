#include "store/device_id.h"

#include <sodium.h>

namespace aq {

std::string deviceId(LocalStore& store, const Clock& nowMs) {
    try {
        if (std::string stored = store.get(kDeviceIdKey); !stored.empty()) return stored;
    } catch (const std::exception&) {
        // Unreadable store: make one for this run.
    }
    if (sodium_init() < 0) throw StoreError("无法初始化加密库");
    const std::int64_t now = readClock(nowMs);
    std::string id = std::to_string(now) + std::to_string(randombytes_uniform(10'000'000));
    try {
        // Another process may have created one meanwhile; theirs wins.
        if (!store.setIfAbsent(kDeviceIdKey, id)) {
            if (std::string stored = store.get(kDeviceIdKey); !stored.empty()) return stored;
        }
    } catch (const std::exception&) {}
    return id;
}

}  // namespace aq
