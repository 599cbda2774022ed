#include "store/device_id.h"

#include <gtest/gtest.h>
#include <regex>
#include <set>

#include "temp_dir.h"

namespace aq {
namespace {

TEST(DeviceId, IsTimeThenRandomAndSurvivesRestart) {
    test::TempDir dir;
    std::string first;
    {
        LocalStore store(dir.db());
        first = deviceId(store, [] { return std::int64_t{1765800000123}; });
    }
    EXPECT_TRUE(std::regex_match(first, std::regex("1765800000123(0|[1-9][0-9]{0,6})"))) << first;
    LocalStore store(dir.db());
    EXPECT_EQ(deviceId(store, [] { return std::int64_t{1}; }), first);
    EXPECT_EQ(store.get(kDeviceIdKey), first);
}

TEST(DeviceId, DiffersBetweenInstallations) {
    // Same millisecond on two machines: the random part tells them apart.
    std::set<std::string> ids;
    for (int i = 0; i < 20; ++i) {
        LocalStore store(":memory:");
        ids.insert(deviceId(store, [] { return std::int64_t{1765800000123}; }));
    }
    EXPECT_GE(ids.size(), 19u);
}

TEST(DeviceId, FullStoreStillGivesAnIdentifierForThisRun) {
    LocalStore store(":memory:");
    store.setSizeLimit(8 * 1024);
    // Big rows first, then rows the size of the identifier's, until refused.
    auto fill = [&](size_t size) {
        try {
            for (int i = 0; i < 10000; ++i)
                store.set("f" + std::to_string(size) + "_" + std::to_string(i), std::string(size, 'x'));
        } catch (const StoreError&) {}
    };
    fill(2048);
    fill(20);
    std::string id = deviceId(store);
    EXPECT_GE(id.size(), 14u);
    EXPECT_EQ(store.get(kDeviceIdKey), "");
}

}  // namespace
}  // namespace aq
