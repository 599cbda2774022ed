/*
 * Checks how view::resultRows turns a list of result descriptions and a layout into the JSON rows
 * of the results panel. The texts come from the session's result object, so the test fills that by
 * hand and runs no calculation.
 */
#include <gtest/gtest.h>

#include "store/cache.h"
#include "store/local_store.h"
#include "tools/result_rows.h"
#include "tools/tool.h"

namespace aq::test {
namespace {

using J = nlohmann::ordered_json;

// A pipe size carries its own unit and shows none, while an empty unit text
// still holds its column; the page lines the panel up by those cells.
TEST(ResultRows, CellsFollowTheDescriptionAndTheLayout) {
    LocalStore store{":memory:"};
    Cache cache{store, {}, {}};
    ToolDef def;
    def.initialState = [] { return J::object(); };
    def.initialResult = [] { return J::object(); };
    ToolSession s(def, cache, nullptr, [](const std::string&, const nlohmann::json&) {});
    s.result = J{{"S_径", "DN50"}, {"S_比", "1.2"}, {"S_空", ""}};

    // Each description gives the label, the result key, an optional unit and the error flag. The
    // layout puts labels in column 0 and units in column 1 with a minimum width of 66.
    const J rows = view::resultRows(
        s, {{"管径：", "S_径", std::nullopt, false}, {"流量比：", "S_比", "", true}, {"流速：", "S_空", "m/s", true}},
        {0, 1, 66});
    // The error mark needs both the flag and a text: 流量比 has both and is marked, while 流速 has the
    // flag but an empty value and is not.
    const J expected = J::array({{{"cells",
                                   {{{"kind", "label"}, {"text", "管径："}, {"col", 0}},
                                    {{"kind", "result"}, {"key", "S_径"}, {"text", "DN50"}, {"error", false}}}}},
                                 {{"cells",
                                   {{{"kind", "label"}, {"text", "流量比："}, {"col", 0}},
                                    {{"kind", "result"}, {"key", "S_比"}, {"text", "1.2"}, {"error", true}},
                                    {{"kind", "unit"}, {"text", ""}, {"col", 1}, {"minWidth", 66}}}}},
                                 {{"cells",
                                   {{{"kind", "label"}, {"text", "流速："}, {"col", 0}},
                                    {{"kind", "result"}, {"key", "S_空"}, {"text", ""}, {"error", false}},
                                    {{"kind", "unit"}, {"text", "m/s"}, {"col", 1}, {"minWidth", 66}}}}}});
    // Comparing the dumped text also fixes the order of the members in each cell.
    EXPECT_EQ(rows.dump(), expected.dump());
}

}  // namespace
}  // namespace aq::test
