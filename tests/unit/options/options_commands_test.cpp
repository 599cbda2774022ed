// The panel's commands: each edit persists, tells the page and recalculates the open tools.
#include "options_fixture.h"

namespace aq::test {
namespace {

using nlohmann::json;

std::size_t decimals(const std::string& text) {
    auto dot = text.find('.');
    return dot == std::string::npos ? 0 : text.size() - dot - 1;
}

TEST_F(OptionsFixture, AnEditPersistsNotifiesThePageAndRecalculatesOpenTools) {
    start("http://127.0.0.1:9");
    json opened = run("tool.open", {{"toolId", 1001}});
    std::string before = findCell(opened["view"]["results"], "S_平均流速_ms")["text"];
    ASSERT_EQ(decimals(before), 2u) << before;
    events.clear();

    json view = run("options.step", {{"key", "decimalPlaces"}, {"delta", 1}, {"desktop", true}});
    EXPECT_EQ(view["general"]["rows"][0]["value"], 3);
    ASSERT_EQ(count("tool:view"), 1u);
    ASSERT_EQ(count("options:changed"), 1u);
    for (const auto& e : events) {
        if (e.name == "options:changed") {
            EXPECT_EQ(e.payload["decimalPlaces"], 3);
        }
        if (e.name == "tool:view") {
            std::string after = findCell(e.payload["view"]["results"], "S_平均流速_ms")["text"];
            EXPECT_EQ(decimals(after), 3u) << after;
        }
    }

    // Typed past the end of the range, then into the conversion field with blanks.
    run("options.set", {{"key", "significantDigits"}, {"value", "12"}});
    run("options.set", {{"key", "mpa2Shuizhu"}, {"value", " 100 "}});
    OptionStore reread(*store);
    EXPECT_EQ(reread.get().decimalPlaces, 3);
    EXPECT_EQ(reread.get().significantDigits, 9);
    EXPECT_EQ(reread.get().mpa2Shuizhu, "100");
}

TEST_F(OptionsFixture, RefusedEditsAndUnchangedValuesLeaveEverythingAsItWas) {
    start("http://127.0.0.1:9");
    run("tool.open", {{"toolId", 1001}});
    events.clear();
    EXPECT_THROW(run("options.set", {{"key", "pressureMainUnit"}, {"value", "bar"}}), CommandError);
    EXPECT_THROW(run("options.set", {{"key", "decimalPrecision"}, {"value", 12}}), CommandError);
    EXPECT_THROW(run("options.set", {{"key", "decimalPlaces"}}), CommandError);
    EXPECT_THROW(run("options.step", {{"key", "mpa2PSI"}, {"delta", 1}}), CommandError);
    // A text that is not a number is discarded; the end of the range stops the buttons.
    run("options.set", {{"key", "decimalPlaces"}, {"value", "abc"}});
    run("options.set", {{"key", "decimalPlaces"}, {"value", "9"}});
    events.clear();
    run("options.step", {{"key", "decimalPlaces"}, {"delta", 1}});
    EXPECT_EQ(options->get().decimalPlaces, 9);
    EXPECT_TRUE(events.empty());
}

TEST_F(OptionsFixture, AWrongConversionTextStopsTheToolUntilCorrected) {
    start("http://127.0.0.1:9");
    int page = run("tool.open", {{"toolId", 1001}})["page"];
    run("options.set", {{"key", "pressureMainUnit"}, {"value", "mH2O"}});
    ASSERT_TRUE(run("tool.view", {{"page", page}})["view"]["computed"].get<bool>());
    // Stored as typed, without a check; the calculation that reads it cannot finish.
    run("options.set", {{"key", "mpa2Shuizhu"}, {"value", "1O1.972"}});
    EXPECT_EQ(options->get().mpa2Shuizhu, "1O1.972");
    EXPECT_FALSE(run("tool.view", {{"page", page}})["view"]["computed"].get<bool>());
    run("options.set", {{"key", "mpa2Shuizhu"}, {"value", "101.972"}});
    EXPECT_TRUE(run("tool.view", {{"page", page}})["view"]["computed"].get<bool>());
}

}  // namespace
}  // namespace aq::test
