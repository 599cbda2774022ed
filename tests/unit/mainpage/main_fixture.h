#pragma once
// The main page's commands over the real stores and tools, started as the
// program starts them; shared by the main page's test files.
#include <gtest/gtest.h>

#include "app/tool_commands.h"
#include "client_fixture.h"
#include "gateway_process.h"
#include "store/option_store.h"
#include "store/reference_data.h"
#include "tools/registry.h"

namespace aq::test {

class MainCommandsTest : public ClientFixture {
protected:
    using json = nlohmann::json;

    void SetUp() override {
        ClientFixture::SetUp();
        options = std::make_unique<OptionStore>(*store);
        commands.setEventSink([this](const std::string& n, const json& p) { events.push_back({n, p}); });
    }
    void TearDown() override {
        main.reset();
        ClientFixture::TearDown();
    }
    // Reference data read from data/ as the service would serve it.
    void start(std::string serviceUrl = "http://127.0.0.1:9") { main = startOn(commands, serviceUrl); }
    // A main page on its own dispatcher: the next start of the program over the same stores.
    std::unique_ptr<MainPageCommands> startOn(Commands& on, std::string serviceUrl = "http://127.0.0.1:9") {
        if (!gateway) connect(serviceUrl);
        RefProvider provider = [this](const std::vector<RefItem>& items, RefCallback done) {
            ++fetches;
            json all = loadReferenceData(AQ_TEST_DATA_DIR), out = json::object();
            for (const auto& i : items) {
                std::string key = i.type + "_" + i.param;
                if (all.contains(key)) out[key] = all[key];
            }
            done(out);
        };
        return std::make_unique<MainPageCommands>(
            on, MainPageContext{*cache, *options, *users, *gateway, serviceUrl, "https://lookup.example/", provider,
                                [this] { return ++clock; }});
    }
    json run(const std::string& name, const json& args = json::object()) { return commands.invokeNow(name, args); }
    static json findCell(const json& rows, const std::string& key) {
        for (const auto& r : rows)
            for (const auto& c : r["cells"])
                if (c.value("key", "") == key) return c;
        return nullptr;
    }
    std::vector<std::string> toastTitles() const {
        std::vector<std::string> out;
        for (const auto& e : events)
            if (e.name == "toast") out.push_back(e.payload.value("title", ""));
        return out;
    }

    Commands commands;
    std::unique_ptr<OptionStore> options;
    std::unique_ptr<MainPageCommands> main;
    int fetches = 0;
    std::int64_t clock = 1000;
};

}  // namespace aq::test
