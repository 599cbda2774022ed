#include "store/cache.h"

#include <gtest/gtest.h>

#include "store/text_codec.h"
#include "temp_dir.h"

namespace aq {
namespace {

using nlohmann::ordered_json;

constexpr std::int64_t kNow = 1'765'800'000'000;  // a fixed instant, ms

struct CacheTest : ::testing::Test {
    LocalStore store{":memory:"};
    std::vector<std::string> toasts;
    std::int64_t now = kNow;
    Cache cache{store, [this](const std::string& t) { toasts.push_back(t); }, [this] { return now; }};

    // A stored entry written by hand, as another program version would.
    void putRaw(std::string_view name, std::string_view json) { store.set(encodeText(name), encodeText(json)); }
    bool present(std::string_view name) { return !store.get(encodeText(name)).empty(); }
};

TEST_F(CacheTest, StoresEncodedKeyAndEntryInMemberOrder) {
    ordered_json form = {{"S_流量_ls", "1.5"}, {"I_管材id", 3}, {"B_按内径计算", true}};
    cacheSave(cache, "save_1001", form);
    std::string raw = store.get("c2F2ZV8xMDAx");
    ASSERT_FALSE(raw.empty());
    EXPECT_EQ(decodeText(raw),
              R"({"data":{"S_流量_ls":"1.5","I_管材id":3,"B_按内径计算":true},"ver":18,"save":1765800000000})");
    EXPECT_EQ(cacheLoad(cache, "save_1001"), form);
    EXPECT_EQ(cacheLoad(cache, "save_1001").dump(), form.dump());  // order kept
    EXPECT_TRUE(toasts.empty());
}

TEST_F(CacheTest, SavesAnyJsonValue) {
    for (const ordered_json& value : {ordered_json(true), ordered_json(1765800000), ordered_json("1.3.4"),
                                      ordered_json::array({1, "x"}), ordered_json(nullptr)}) {
        cacheSave(cache, "v", value);
        EXPECT_EQ(cacheLoad(cache, "v"), value) << value.dump();
    }
}

TEST_F(CacheTest, MissingOrEmptyEntryYieldsNullWithoutToast) {
    EXPECT_TRUE(cacheLoad(cache, "never").is_null());
    store.set(encodeText("blank"), "");
    EXPECT_TRUE(cacheLoad(cache, "blank").is_null());
    EXPECT_TRUE(toasts.empty());
}

TEST_F(CacheTest, EntryOfAnotherVersionIsRemovedOnRead) {
    const char* stale[] = {
        R"({"data":1,"ver":17,"save":1})",
        R"({"data":1,"ver":"18","save":1})",
        R"({"data":1,"save":1})",
        R"({"data":1,"ver":null,"save":1})",
        R"({"data":1,"ver":19,"save":1})",
        R"([1,2])",
        R"(18)",
    };
    for (const char* json : stale) {
        putRaw("old", json);
        EXPECT_TRUE(cacheLoad(cache, "old").is_null()) << json;
        EXPECT_FALSE(present("old")) << json;
    }
    putRaw("float", R"({"data":"kept","ver":18.0,"save":1})");
    EXPECT_EQ(cacheLoad(cache, "float"), "kept");
    EXPECT_TRUE(toasts.empty());
}

TEST_F(CacheTest, AgeLimitIsNinetyDaysToTheMillisecond) {
    struct Case {
        const char* what;
        std::string entry;
        bool kept;
    };
    const std::int64_t ninety = 90LL * 24 * 3600 * 1000;
    const Case cases[] = {
        {"just saved", R"({"data":1,"ver":18,"save":)" + std::to_string(kNow) + "}", true},
        {"exactly 90 days", R"({"data":1,"ver":18,"save":)" + std::to_string(kNow - ninety) + "}", true},
        {"90 days and 1 ms", R"({"data":1,"ver":18,"save":)" + std::to_string(kNow - ninety - 1) + "}", false},
        {"half a ms over", R"({"data":1,"ver":18,"save":)" + std::to_string(kNow - ninety - 1) + ".5}", false},
        {"no save", R"({"data":1,"ver":18})", false},
        {"save 0", R"({"data":1,"ver":18,"save":0})", false},
        {"save null", R"({"data":1,"ver":18,"save":null})", false},
        {"save not a number", R"({"data":1,"ver":18,"save":"yesterday"})", true},
        {"saved in the future", R"({"data":1,"ver":18,"save":)" + std::to_string(kNow + 1000) + "}", true},
    };
    for (const auto& c : cases) {
        putRaw("aged", c.entry);
        EXPECT_EQ(cacheLoad(cache, "aged").is_null(), false) << c.what << " (without the age test)";
        EXPECT_EQ(!cacheLoad(cache, "aged", true).is_null(), c.kept) << c.what;
        EXPECT_EQ(present("aged"), c.kept) << c.what;
    }
    EXPECT_TRUE(toasts.empty());
}

TEST_F(CacheTest, AgeIsMeasuredFromTheSaveTime) {
    cacheSave(cache, "t", 1);
    now += kCacheMaxAgeMs;
    EXPECT_EQ(cacheLoad(cache, "t", true), 1);
    now += 1;
    EXPECT_TRUE(cacheLoad(cache, "t", true).is_null());
}

TEST_F(CacheTest, UndecodableEntryFailsTheReadAndStays) {
    putRaw("broken", R"({"data":1,"ver":18,)");
    EXPECT_THROW(cacheLoad(cache, "broken"), StoreError);
    EXPECT_TRUE(present("broken"));
    store.set(encodeText("garbage"), "!!!!");  // decodes to nothing at all
    EXPECT_THROW(cacheLoad(cache, "garbage"), StoreError);
    EXPECT_TRUE(toasts.empty());
}

// Pages that must open whatever the cache holds read a damaged entry as absent.
TEST_F(CacheTest, OrNullReadsADamagedEntryAsAbsentAndLeavesIt) {
    putRaw("broken", R"({"data":1,"ver":18,)");
    cacheSave(cache, "fine", 7);
    EXPECT_TRUE(cacheLoadOrNull(cache, "broken").is_null());
    EXPECT_TRUE(present("broken"));
    EXPECT_EQ(cacheLoadOrNull(cache, "fine"), 7);
    EXPECT_TRUE(cacheLoadOrNull(cache, "never").is_null());
}

TEST_F(CacheTest, RemoveDeletesOnlyThatName) {
    cacheSave(cache, "a", 1);
    cacheSave(cache, "b", 2);
    cacheRemove(cache, "a");
    cacheRemove(cache, "never");
    EXPECT_TRUE(cacheLoad(cache, "a").is_null());
    EXPECT_EQ(cacheLoad(cache, "b"), 2);
    EXPECT_TRUE(toasts.empty());
}

TEST_F(CacheTest, NamesThatCannotBeEncodedToastAndYieldNull) {
    const std::string bad = "save_\xFF";
    cacheSave(cache, bad, 1);
    EXPECT_TRUE(cacheLoad(cache, bad).is_null());
    cacheRemove(cache, bad);
    ASSERT_EQ(toasts.size(), 3u);
    EXPECT_TRUE(toasts[0].starts_with("保存缓存失败：")) << toasts[0];
    EXPECT_TRUE(toasts[1].starts_with("读取缓存失败：")) << toasts[1];
    EXPECT_TRUE(toasts[2].starts_with("移除缓存失败：")) << toasts[2];
    EXPECT_GT(toasts[0].size(), std::string("保存缓存失败：").size());
}

TEST_F(CacheTest, DataWithoutJsonFormIsNotStored) {
    cacheSave(cache, "k", "before");
    cacheSave(cache, "k", ordered_json("\xC3\x28"));  // not UTF-8: no JSON text exists for it
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_TRUE(toasts[0].starts_with("保存缓存失败："));
    EXPECT_EQ(cacheLoad(cache, "k"), "before");
}

TEST(CacheFullDisk, RefusedWriteToastsAndStoresNothing) {
    test::TempDir dir;
    LocalStore store(dir.db());
    std::vector<std::string> toasts;
    Cache cache{store, [&](const std::string& t) { toasts.push_back(t); }, {}};
    cacheSave(cache, "save_1001", {{"S_流量_ls", "1"}});
    store.setSizeLimit(96 * 1024);

    ordered_json big = ordered_json::array();
    for (int i = 0; i < 2000; ++i) big.push_back("给水管道" + std::to_string(i));
    int saved = 0;
    for (; saved < 200 && toasts.empty(); ++saved) cacheSave(cache, "datebase_" + std::to_string(saved), big);
    ASSERT_EQ(toasts.size(), 1u) << "the cap was never reached";
    EXPECT_TRUE(toasts[0].starts_with("保存缓存失败：")) << toasts[0];
    EXPECT_GT(toasts[0].size(), std::string("保存缓存失败：").size());
    EXPECT_TRUE(cacheLoad(cache, "datebase_" + std::to_string(saved - 1)).is_null());
    EXPECT_EQ(cacheLoad(cache, "datebase_0"), big);

    // Overwriting a saved form with something too big leaves the old form.
    ordered_json huge = {{"S_流量_ls", std::string(300000, '9')}};
    cacheSave(cache, "save_1001", huge);
    EXPECT_EQ(toasts.size(), 2u);
    EXPECT_EQ(cacheLoad(cache, "save_1001"), ordered_json({{"S_流量_ls", "1"}}));
}

}  // namespace
}  // namespace aq
