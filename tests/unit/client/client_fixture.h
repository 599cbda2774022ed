#pragma once
// A gateway client wired to real stores (SQLite in memory, a key file in a
// temporary folder) and a QueueLoop that the test thread runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "app/app_loop.h"
#include "app/gateway_client.h"
#include "store/cache.h"
#include "store/local_store.h"
#include "store/token_protect.h"
#include "store/user_store.h"

namespace aq::test {

struct Event {
    std::string name;
    nlohmann::json payload;
};

inline std::filesystem::path freshTempDir() {
    std::random_device rd;
    auto dir = std::filesystem::temp_directory_path() / ("aq-client-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(dir);
    return dir;
}

inline constexpr const char* kDeviceId = "17000000000001234567";

class ClientFixture : public ::testing::Test {
protected:
    void SetUp() override {
        dir = freshTempDir();
        store = std::make_unique<LocalStore>(":memory:");
        protector = std::make_unique<TokenProtector>(dir / "store.key");
        users = std::make_unique<UserStore>(*store, *protector);
        cache = std::make_unique<Cache>(Cache{*store, [this](const std::string& t) { systemToasts.push_back(t); }, {}});
    }
    void TearDown() override {
        gateway.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    GatewayClient& connect(const std::string& baseUrl, std::function<bool()> networkAvailable = {}) {
        GatewayConfig config;
        config.baseUrl = baseUrl;
        config.screenWidth = 1920;
        config.screenHeight = 1080;
        config.osName = "Windows 10 x64";
        config.deviceId = [] { return std::string(kDeviceId); };
        config.networkAvailable = std::move(networkAvailable);
        gateway = std::make_unique<GatewayClient>(loop, *users, std::move(config));
        return *gateway;
    }

    ToastFn toast() {
        return toastThroughEvents([this](const std::string& name, const nlohmann::json& payload) {
            events.push_back({name, payload});
        });
    }

    // Sends one call and runs the loop until it completes.
    GatewayResult call(FormFields fields, std::string loading = {}, bool withToast = true) {
        std::optional<GatewayResult> out;
        gateway->gatewayRequest({std::move(fields), std::move(loading), withToast ? toast() : ToastFn{}},
                                [&](const GatewayResult& r) { out = r; });
        wait([&] { return out.has_value(); });
        return out.value_or(GatewayResult{false, {}, "no completion"});
    }

    void wait(const std::function<bool()>& done, int ms = 6000) {
        ASSERT_TRUE(loop.runUntil(done, std::chrono::milliseconds(ms))) << "nothing completed in time";
    }

    std::filesystem::path dir;
    QueueLoop loop;
    std::unique_ptr<LocalStore> store;
    std::unique_ptr<TokenProtector> protector;
    std::unique_ptr<UserStore> users;
    std::unique_ptr<Cache> cache;
    std::unique_ptr<GatewayClient> gateway;
    std::vector<Event> events;
    std::vector<std::string> systemToasts;
};

}  // namespace aq::test
