#include "store/local_store.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "integrity.h"
#include "temp_dir.h"

namespace aq {
namespace {

using test::integrityCheck;

using test::TempDir;

TEST(LocalStore, SetGetRemoveAndAbsentKeys) {
    LocalStore store(":memory:");
    EXPECT_EQ(store.get("missing"), "");
    store.set("k", "v1");
    store.set("k", "v2");
    EXPECT_EQ(store.get("k"), "v2");
    EXPECT_EQ(store.get("K"), "");  // keys compare exactly
    store.set("给水", std::string("a\0b", 3));
    EXPECT_EQ(store.get("给水"), std::string("a\0b", 3));
    store.remove("k");
    EXPECT_EQ(store.get("k"), "");
    store.remove("never-there");
}

TEST(LocalStore, SetIfAbsentKeepsTheFirstValue) {
    LocalStore store(":memory:");
    EXPECT_TRUE(store.setIfAbsent("id", "first"));
    EXPECT_FALSE(store.setIfAbsent("id", "second"));
    EXPECT_EQ(store.get("id"), "first");
}

TEST(LocalStore, ValuesSurviveReopeningAndCreateTheFolder) {
    TempDir dir;
    auto file = dir.path / "nested" / "aqualith" / "store.db";
    {
        LocalStore store(file);
        store.set("a", std::string(100000, 'x'));
    }
    LocalStore again(file);
    EXPECT_EQ(again.get("a").size(), 100000u);
}

TEST(LocalStore, TwoHandlesOnOneFileSeeEachOthersWrites) {
    TempDir dir;
    LocalStore a(dir.db()), b(dir.db());
    a.set("k", "from a");
    EXPECT_EQ(b.get("k"), "from a");
    b.remove("k");
    EXPECT_EQ(a.get("k"), "");
}

TEST(LocalStore, FullStorageRefusesTheWriteAndKeepsTheOldValue) {
    TempDir dir;
    LocalStore store(dir.db());
    store.set("kept", "old");
    store.setSizeLimit(64 * 1024);
    std::string big(4096, 'z');
    int stored = 0;
    EXPECT_THROW(
        {
            for (; stored < 1000; ++stored) store.set("fill" + std::to_string(stored), big);
        },
        StoreError);
    EXPECT_GT(stored, 0);
    EXPECT_LT(stored, 1000);
    EXPECT_EQ(store.get("fill" + std::to_string(stored)), "");
    EXPECT_THROW(store.set("kept", std::string(200000, 'n')), StoreError);
    EXPECT_EQ(store.get("kept"), "old");
    // Still usable for what fits.
    store.remove("fill0");
    store.set("kept", "new");
    EXPECT_EQ(store.get("kept"), "new");
    EXPECT_EQ(integrityCheck(dir.db()), "ok");
}

TEST(LocalStore, FullStorageMessageNamesTheCause) {
    LocalStore store(":memory:");
    store.setSizeLimit(16 * 1024);
    try {
        for (int i = 0; i < 100; ++i) store.set(std::to_string(i), std::string(4096, 'q'));
        FAIL() << "never refused";
    } catch (const StoreError& e) {
        EXPECT_NE(std::string(e.what()).find("full"), std::string::npos) << e.what();
    }
}

TEST(LocalStore, NotADatabaseFailsToOpen) {
    TempDir dir;
    {
        std::FILE* f = std::fopen(dir.db().c_str(), "wb");
        std::fputs("this is not a database file, just some text that is long enough", f);
        std::fclose(f);
    }
    EXPECT_THROW(LocalStore store(dir.db()), StoreError);
}

TEST(LocalStore, DefaultPathFollowsXdgDataHome) {
    const char* oldXdg = std::getenv("XDG_DATA_HOME");
    std::string savedXdg = oldXdg ? oldXdg : "";
    const char* oldHome = std::getenv("HOME");
    std::string savedHome = oldHome ? oldHome : "";

    ::setenv("XDG_DATA_HOME", "/data/home", 1);
    ::setenv("HOME", "/home/u", 1);
    EXPECT_EQ(LocalStore::defaultPath(), "/data/home/aqualith/store.db");
    ::setenv("XDG_DATA_HOME", "relative/ignored", 1);
    EXPECT_EQ(LocalStore::defaultPath(), "/home/u/.local/share/aqualith/store.db");
    ::unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(LocalStore::defaultPath(), "/home/u/.local/share/aqualith/store.db");

    if (oldXdg) ::setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
    if (oldHome) ::setenv("HOME", savedHome.c_str(), 1);
    else ::unsetenv("HOME");
}

// A damaged file must not stop every later start: it is moved aside, kept
// byte for byte, and a new store opens in its place. Readable files stay.
TEST(LocalStore, UnreadableFileIsSetAsideAndKept) {
    TempDir dir;
    const auto file = dir.db();
    EXPECT_EQ(setAsideUnreadableStore(file), std::nullopt);  // missing

    {
        LocalStore good(file);
        good.set("k", "v");
    }
    EXPECT_EQ(setAsideUnreadableStore(file), std::nullopt);
    EXPECT_EQ(LocalStore(file).get("k"), "v");

    std::filesystem::remove(file);
    std::filesystem::remove(file.string() + "-wal");
    std::filesystem::remove(file.string() + "-shm");
    const std::string junk(8192, 'x');
    { std::ofstream(file, std::ios::binary) << junk; }
    EXPECT_THROW(LocalStore(file).get("k"), StoreError);

    const auto aside = setAsideUnreadableStore(file);
    ASSERT_TRUE(aside.has_value());
    EXPECT_NE(aside->filename().string().find("store.db.damaged-"), std::string::npos);
    std::ifstream kept(*aside, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), junk);
    LocalStore fresh(file);
    EXPECT_EQ(fresh.get("k"), "");
    fresh.set("k", "again");
    EXPECT_EQ(fresh.get("k"), "again");
}

}  // namespace
}  // namespace aq
