#include <gtest/gtest.h>

#include "tools/stored_flow.h"

namespace aq::test {
namespace {

using J = nlohmann::ordered_json;

// Saved forms keep the state's member order, and the book and the view read
// each unit by its key: both must come out as the tools wrote them by hand.
TEST(StoredFlow, WritesEachUnitUnderItsKeyInTheOrderListed) {
    const FlowRecord flow{"1.5", "90", "5.4", "0.0015"};
    const FlowUnit threeUnits[] = {FlowUnit::m3s, FlowUnit::ls, FlowUnit::m3h};
    const FlowUnit rowUnits[] = {FlowUnit::ls, FlowUnit::m3s};
    struct Case {
        const char* name;
        J before;
        std::span<const FlowUnit> units;
        std::string row;
        J after;
    } cases[] = {
        {"all four into an empty form", J::object(), kSupplyFlowUnits, "",
         J{{"Q_ls", "1.5"}, {"Q_lm", "90"}, {"Q_m3s", "0.0015"}, {"Q_m3h", "5.4"}}},
        {"members the form holds keep their place", J{{"Q_m3h", ""}, {"x", 1}, {"Q_ls", "old"}}, kSupplyFlowUnits, "",
         J{{"Q_m3h", "5.4"}, {"x", 1}, {"Q_ls", "1.5"}, {"Q_lm", "90"}, {"Q_m3s", "0.0015"}}},
        {"a tool's own order", J{{"x", 1}}, threeUnits, "",
         J{{"x", 1}, {"Q_m3s", "0.0015"}, {"Q_ls", "1.5"}, {"Q_m3h", "5.4"}}},
        {"drainage: no per-minute form", J::object(), kDrainageFlowUnits, "",
         J{{"Q_ls", "1.5"}, {"Q_m3h", "5.4"}, {"Q_m3s", "0.0015"}}},
        {"a numbered row's keys end in its number", J{{"Q_ls1", "0.2"}}, rowUnits, "12",
         J{{"Q_ls1", "0.2"}, {"Q_ls12", "1.5"}, {"Q_m3s12", "0.0015"}}},
    };
    for (const auto& c : cases) {
        J st = c.before;
        storeFlow(st, "Q", flow, c.units, c.row);
        EXPECT_EQ(st.dump(), c.after.dump()) << c.name;
    }
}

}  // namespace
}  // namespace aq::test
