#include "store/option_store.h"

#include <gtest/gtest.h>

#include "store/text_codec.h"
#include "temp_dir.h"

namespace aq {
namespace {

using nlohmann::json;

constexpr const char* kDefaultRecord =
    R"({"decimalPrecision":20,"decimalRounding":4,"significantDigits":2,"decimalPlaces":2,)"
    R"("keepTrailingZeros":true,"mpa2Shuizhu":"101.972","mpa2PSI":"145.0377439","mpa2Kgfcm2":"10.1971621",)"
    R"("const_g_ms2":"9.80665","const_P0_KPa":"101.325","pressureMainUnit":"MPa","showAllVariant":false,)"
    R"("syncOption":false,"autoRestoreFormSize":false,"autoUpdate":true,"autoUpdateInterval":7,)"
    R"("maxActiveToolCount":9,"disableSwipe":false})";

struct OptionStoreTest : ::testing::Test {
    test::TempDir dir;
    LocalStore store{dir.db()};

    std::string storedRecord() { return decodeText(store.get(kOptionStoreKey)); }
    void TearDown() override { setCalcOptions(Options{}); }
};

TEST_F(OptionStoreTest, RecordHoldsAllFieldsInOrder) {
    EXPECT_EQ(optionsToJson(Options{}).dump(), kDefaultRecord);
    EXPECT_EQ(optionsFromJson(json::parse(kDefaultRecord), Options{}), Options{});
}

TEST_F(OptionStoreTest, ResetWritesTheDefaultsEvenWhenNothingWasStored) {
    OptionStore options(store);
    EXPECT_EQ(store.get(kOptionStoreKey), "");
    options.reset();
    EXPECT_EQ(storedRecord(), kDefaultRecord);

    options.update([](Options& o) { o.decimalPlaces = 5; });
    OptionStore afterRestart(store);
    EXPECT_EQ(afterRestart.get().decimalPlaces, 5);
    afterRestart.reset();
    EXPECT_EQ(afterRestart.get(), Options{});
    EXPECT_EQ(storedRecord(), kDefaultRecord);
}

TEST_F(OptionStoreTest, ChangesPersistAtOnceAndReachTheCore) {
    OptionStore options(store);
    options.update([](Options& o) {
        o.decimalPlaces = 3;
        o.pressureMainUnit = "KPa";
        o.keepTrailingZeros = false;
    });
    EXPECT_EQ(calcOptions().decimalPlaces, 3);
    EXPECT_EQ(calcOptions().pressureMainUnit, "KPa");

    setCalcOptions(Options{});
    OptionStore afterRestart(store);
    EXPECT_EQ(afterRestart.get().decimalPlaces, 3);
    EXPECT_FALSE(afterRestart.get().keepTrailingZeros);
    EXPECT_EQ(calcOptions().pressureMainUnit, "KPa");  // handed over at restore too
}

TEST_F(OptionStoreTest, RecordFromAnOlderProgramKeepsMissingFieldsAtDefault) {
    store.set(kOptionStoreKey, encodeText(R"({"decimalPrecision":30,"significantDigits":4,"mpa2PSI":"145",)"
                                          R"("removedLongAgo":1,"autoUpdate":false})"));
    OptionStore options(store);
    Options expected;
    expected.decimalPrecision = 30;
    expected.significantDigits = 4;
    expected.mpa2PSI = "145";
    expected.autoUpdate = false;
    EXPECT_EQ(options.get(), expected);
}

TEST_F(OptionStoreTest, UnreadableRecordLeavesTheDefaults) {
    for (const char* text : {"not json at all", "W10", "MTIz"}) {  // [], 123
        store.set(kOptionStoreKey, encodeText(text));
        OptionStore options(store);
        EXPECT_EQ(options.get(), Options{}) << text;
    }
}

TEST_F(OptionStoreTest, OneUpdateNotifiesEachSubscriberOnce) {
    OptionStore options(store);
    int aCalls = 0, bCalls = 0;
    Options seen;
    int a = options.subscribe([&](const Options& o) {
        ++aCalls;
        seen = o;
        // The core already holds the new options when a tool recalculates.
        EXPECT_EQ(calcOptions(), o);
        // And the change is already on disk.
        EXPECT_EQ(OptionStore(store).get(), o);
    });
    options.subscribe([&](const Options&) { ++bCalls; });
    options.update([](Options& o) {
        o.decimalPlaces = 4;
        o.significantDigits = 3;
    });
    EXPECT_EQ(aCalls, 1);
    EXPECT_EQ(bCalls, 1);
    EXPECT_EQ(seen.significantDigits, 3);

    options.update([](Options& o) { o.decimalPlaces = 4; });  // no change
    EXPECT_EQ(aCalls, 1);

    options.unsubscribe(a);
    options.reset();
    EXPECT_EQ(aCalls, 1);
    EXPECT_EQ(bCalls, 2);
}

TEST_F(OptionStoreTest, SubscribersMayUnsubscribeWhileBeingNotified) {
    OptionStore options(store);
    int first = 0, second = 0, third = 0;
    int idSecond = 0, idFirst = 0;
    idFirst = options.subscribe([&](const Options&) {
        ++first;
        options.unsubscribe(idFirst);   // a tool closing itself
        options.unsubscribe(idSecond);  // and another one
    });
    idSecond = options.subscribe([&](const Options&) { ++second; });
    options.subscribe([&](const Options&) { ++third; });
    options.update([](Options& o) { o.decimalPlaces = 1; });
    options.update([](Options& o) { o.decimalPlaces = 2; });
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(third, 2);
}

TEST_F(OptionStoreTest, AssignFieldTakesMatchingTypesOnly) {
    struct Case {
        const char* name;
        json value;
        bool changed;
    };
    const Case cases[] = {
        {"decimalPlaces", 5, true},
        {"decimalPlaces", 2, false},  // already so
        {"decimalPlaces", 5.0, true},
        {"decimalPlaces", 2.5, false},
        {"decimalPlaces", "5", false},
        {"decimalPlaces", 1e12, false},
        {"keepTrailingZeros", false, true},
        {"keepTrailingZeros", 0, true},
        {"keepTrailingZeros", "false", false},
        {"mpa2Shuizhu", "102", true},
        {"mpa2Shuizhu", 102.5, true},
        {"mpa2Shuizhu", nullptr, false},
        {"pressureMainUnit", "mH2O", true},
        {"noSuchOption", 1, false},
    };
    for (const auto& c : cases) {
        Options o;
        EXPECT_EQ(assignOptionField(o, c.name, c.value), c.changed) << c.name << ' ' << c.value.dump();
        EXPECT_EQ(o != Options{}, c.changed) << c.name << ' ' << c.value.dump();
    }
    Options o;
    assignOptionField(o, "mpa2Shuizhu", 102.5);
    EXPECT_EQ(o.mpa2Shuizhu, "102.5");
}

TEST_F(OptionStoreTest, CopyIsIndependentAndComparesFieldByField) {
    OptionStore options(store);
    Options copy = options.get();
    options.update([](Options& o) { o.mpa2PSI = "145.04"; });
    EXPECT_EQ(copy.mpa2PSI, "145.0377439");
    EXPECT_NE(copy, options.get());
    copy.mpa2PSI = "145.04";
    EXPECT_EQ(copy, options.get());
}

}  // namespace
}  // namespace aq
