#pragma once
// The options commands and the main page's commands on one dispatcher, over
// real stores and a gateway client, wired as the program wires them.
#include <gtest/gtest.h>

#include "app/options_commands.h"
#include "app/tool_commands.h"
#include "client_fixture.h"
#include "store/option_store.h"
#include "store/reference_data.h"

namespace aq::test {

class OptionsFixture : public ClientFixture {
protected:
    void SetUp() override {
        ClientFixture::SetUp();
        options = std::make_unique<OptionStore>(*store);
        commands.setEventSink([this](const std::string& n, const nlohmann::json& p) { events.push_back({n, p}); });
    }
    void TearDown() override {
        main.reset();
        panel.reset();
        hooks.reset();
        ClientFixture::TearDown();
    }
    // The tools read their tables from data/, as the service would serve them.
    void start(const std::string& serviceUrl) {
        connect(serviceUrl);
        RefProvider provider = [](const std::vector<RefItem>& items, RefCallback done) {
            nlohmann::json all = loadReferenceData(AQ_TEST_DATA_DIR), out = nlohmann::json::object();
            for (const auto& i : items) {
                std::string key = i.type + "_" + i.param;
                if (all.contains(key)) out[key] = all[key];
            }
            done(out);
        };
        main = std::make_unique<MainPageCommands>(
            commands, MainPageContext{*cache, *options, *users, *gateway, serviceUrl, "https://lookup.example/",
                                      provider, [this] { return clockMs; }});
        hooks = std::make_unique<OptionSyncHooks>(
            *gateway, *options, *cache, [this] { return clockMs; },
            [this](const GatewayResult& r) { results.push_back(r); });
        panel = std::make_unique<OptionsCommands>(commands,
                                                  OptionsContext{*options, *hooks, defaultAboutSettings(serviceUrl)});
        main->onPageChange([this](int from, int to) { hooks->pageChanged(from, to); });
    }
    nlohmann::json run(const std::string& name, const nlohmann::json& args = nlohmann::json::object()) {
        return commands.invokeNow(name, args);
    }
    void select(int id) { run("workArea.select", {{"id", id}, {"title", "t"}, {"narrow", false}}); }
    // Runs the loop until `n` syncs have ended.
    void waitForSyncs(std::size_t n) {
        wait([&] { return results.size() >= n; });
    }
    std::size_t count(const std::string& event) const {
        std::size_t n = 0;
        for (const auto& e : events) n += e.name == event;
        return n;
    }

    Commands commands;
    std::unique_ptr<OptionStore> options;
    std::unique_ptr<MainPageCommands> main;
    std::unique_ptr<OptionSyncHooks> hooks;
    std::unique_ptr<OptionsCommands> panel;
    std::vector<GatewayResult> results;
    std::int64_t clockMs = 1'765'000'123'456;
};

inline nlohmann::json findCell(const nlohmann::json& rows, const std::string& key) {
    for (const auto& r : rows)
        for (const auto& c : r["cells"])
            if (c.value("key", "") == key) return c;
    return nullptr;
}

}  // namespace aq::test
