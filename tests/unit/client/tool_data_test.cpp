// A tool session fed by the reference-data fetch from the running service.
#include "app/web_data.h"
#include "client_fixture.h"
#include "gateway_process.h"
#include "store/option_store.h"
#include "tools/registry.h"
#include "tools/tool.h"

namespace aq::test {
namespace {

// Opens a tool session whose reference data comes from a real gateway process through getWebData.
// The session asks the provider, the provider asks the service, and the answer lets the session
// compute. A second session then has to manage with what the first one left in the cache.
class ToolDataTest : public ClientFixture {};

TEST_F(ToolDataTest, Tool1001OpensWithTablesAndBookFromTheService) {
    GatewayProcess service(AQ_GATEWAY_BIN, AQ_TEST_DATA_DIR, dir);
    connect(service.url());
    std::vector<Event> toolEvents;
    int fetches = 0;
    // Translates between the tool's item and JSON types and those of getWebData; the dump and
    // parse turn ordered_json into plain json.
    RefProvider provider = [&](const std::vector<RefItem>& items, RefCallback done) {
        ++fetches;
        std::vector<WebDataItem> wanted;
        for (const auto& i : items) wanted.push_back({i.type, i.param});
        getWebData(*gateway, *cache, wanted,
                   {toast(), [done](const nlohmann::ordered_json& r) { done(nlohmann::json::parse(r.dump())); }, {}});
    };
    ToolSession session(tool1001(), *cache, provider, [&](const std::string& n, const nlohmann::json& p) {
        toolEvents.push_back({n, p});
    });
    session.open();
    wait([&] { return session.dataArrived; });
    EXPECT_EQ(fetches, 1);
    EXPECT_TRUE(session.bookTemplate.has_value());
    EXPECT_TRUE(session.computed);
    EXPECT_FALSE(session.bookButton().empty());
    for (const auto& e : toolEvents) {
        if (e.name != "toast") continue;
        // No toast title may contain the word for "error".
        EXPECT_EQ(e.payload.value("title", "").find("出错"), std::string::npos) << e.payload.dump();
    }

    // A second session of the same tool needs no service.
    service.stop();
    ToolSession again(tool1001(), *cache, provider, {});
    // No wait follows: the data must be there when open() returns.
    again.open();
    EXPECT_TRUE(again.dataArrived);
    EXPECT_TRUE(again.computed);
}

}  // namespace
}  // namespace aq::test
