// What the options panel accepts for each field, and how it describes itself.
#include <gtest/gtest.h>

#include "app/options_panel.h"

namespace aq::test {
namespace {

using nlohmann::json;

TEST(NumberBox, TypedTextIsClampedRoundedOrDiscarded) {
    struct Case {
        const char* typed;
        int current;
        int expected;
    };
    const Case cases[] = {
        {"12", 2, 9},
        {"9", 2, 9},
        {"-3", 5, 0},
        {"0", 5, 0},
        {" 5 ", 2, 5},
        {"3.6", 2, 4},
        {"1e1", 2, 9},
        {"abc", 6, 6},
        {"", 6, 6},
        {"4x", 6, 6},
        {"\u30007\u3000", 2, 7},
        {"nan", 3, 3},
        {"-0.4", 3, 0},
        {"1e400", 3, 9},
        {"７", 2, 7},
        {"\u3000６\u3000", 2, 6},
    };
    for (const Case& c : cases) EXPECT_EQ(numberBoxValue(c.typed, c.current), c.expected) << '"' << c.typed << '"';
}

TEST(NumberBox, StepsStopAtTheEndsOfTheRange) {
    Options o;
    o.decimalPlaces = 9;
    stepNumberBox(o, "decimalPlaces", 1);
    EXPECT_EQ(o.decimalPlaces, 9);
    stepNumberBox(o, "decimalPlaces", -1);
    EXPECT_EQ(o.decimalPlaces, 8);
    o.significantDigits = 0;
    stepNumberBox(o, "significantDigits", -1);
    EXPECT_EQ(o.significantDigits, 0);
    stepNumberBox(o, "significantDigits", 1);
    EXPECT_EQ(o.significantDigits, 1);
    EXPECT_THROW(stepNumberBox(o, "decimalPrecision", 1), std::invalid_argument);
    EXPECT_THROW(stepNumberBox(o, "decimalPlaces", 5), std::invalid_argument);
}

TEST(PanelValues, EachFieldTakesOnlyWhatItsControlGives) {
    Options o;
    applyPanelValue(o, "decimalPlaces", "12");
    EXPECT_EQ(o.decimalPlaces, 9);
    applyPanelValue(o, "significantDigits", json(-4));
    EXPECT_EQ(o.significantDigits, 0);
    applyPanelValue(o, "significantDigits", json(1e300));
    EXPECT_EQ(o.significantDigits, 9);

    // Conversion texts lose every blank, ASCII or not, and are otherwise kept as typed.
    applyPanelValue(o, "mpa2Shuizhu", " 1 02.0\u00A0\u3000\t");
    EXPECT_EQ(o.mpa2Shuizhu, "102.0");
    // Digits typed in Chinese input mode are the digits they are.
    applyPanelValue(o, "mpa2PSI", "１４５．０４");
    EXPECT_EQ(o.mpa2PSI, "145.04");
    applyPanelValue(o, "const_P0_KPa", "abc");
    EXPECT_EQ(o.const_P0_KPa, "abc");
    applyPanelValue(o, "mpa2PSI", "");
    EXPECT_EQ(o.mpa2PSI, "");

    applyPanelValue(o, "pressureMainUnit", "mH2O");
    EXPECT_EQ(o.pressureMainUnit, "mH2O");
    applyPanelValue(o, "autoRestoreFormSize", true);
    applyPanelValue(o, "autoUpdate", false);
    EXPECT_TRUE(o.autoRestoreFormSize);
    EXPECT_FALSE(o.autoUpdate);

    const Options before = o;
    const std::pair<const char*, json> refused[] = {
        {"pressureMainUnit", "psi"}, {"pressureMainUnit", "mpa"},  {"syncOption", "true"},    {"mpa2PSI", 145},
        {"decimalPlaces", true},     {"decimalPrecision", 30},     {"decimalRounding", 1},    {"maxActiveToolCount", 3},
        {"disableSwipe", true},      {"keepTrailingZeros", false}, {"autoUpdateInterval", 1}, {"noSuchField", 1},
    };
    for (const auto& [key, value] : refused)
        EXPECT_THROW(applyPanelValue(o, key, value), std::invalid_argument) << key << " " << value;
    EXPECT_EQ(o, before);
}

std::vector<std::string> rowKeys(const json& view) {
    std::vector<std::string> keys;
    for (const auto& r : view["general"]["rows"]) keys.push_back(r["key"]);
    return keys;
}

TEST(PanelView, RowsInOrderWithTheWindowRowOnlyInTheDesktopHost) {
    Options o;
    o.decimalPlaces = 4;
    AboutSettings about{"https://aqualith.example", "123", "https://aqualith.example/join", "REC-1"};
    json desktop = optionsPanelView(o, about, true);
    EXPECT_EQ(rowKeys(desktop),
              (std::vector<std::string>{"decimalPlaces", "significantDigits", "pressureMainUnit", "mpa2Shuizhu",
                                        "mpa2PSI", "mpa2Kgfcm2", "const_g_ms2", "const_P0_KPa", "syncOption",
                                        "showAllVariant", "autoRestoreFormSize", "autoUpdate"}));
    json browser = optionsPanelView(o, about, false);
    auto keys = rowKeys(browser);
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "autoRestoreFormSize"), 0);
    EXPECT_EQ(keys.size(), 11u);

    const json& rows = desktop["general"]["rows"];
    EXPECT_EQ(rows[0]["value"], 4);
    EXPECT_EQ(rows[0]["min"], 0);
    EXPECT_EQ(rows[0]["max"], 9);
    EXPECT_EQ(rows[2]["options"], json::parse(R"([["MPa","MPa"],["KPa","kPa"],["mH2O","mH2O"]])"));
    // Blanks in these labels and units are no-break spaces.
    EXPECT_EQ(rows[3]["label"], "压力单位换算：\u00A0\u00A0\u00A0\u00A01MPa\u00A0=\u00A0");
    EXPECT_EQ(rows[3]["unit"], "\u00A0mH2O");
    EXPECT_EQ(rows[6]["label"], "常量定义：重力加速度\u00A0g=\u00A0");
    EXPECT_EQ(rows[7]["label"], "标准大气压P0=\u00A0");
    EXPECT_EQ(rows[7]["unit"], "\u00A0kPa");
    EXPECT_EQ(rows[10]["text"], "启动时自动恢复至上次窗体大小");

    EXPECT_EQ(desktop["about"]["version"], "1.3.4");
    EXPECT_EQ(desktop["about"]["address"], "aqualith.example");
    EXPECT_EQ(displayAddress("http://127.0.0.1:8080"), "127.0.0.1:8080");
}

}  // namespace
}  // namespace aq::test
