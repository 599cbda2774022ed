// When the automatic check runs, and what a service answer does to the dialog,
// "lastCheckTime" and the dismissed version, with a real local store.
#include <gtest/gtest.h>

#include "app/update_check.h"
#include "fixture.h"
#include "store/local_store.h"

namespace aq {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// The 64-bit type matters for the multiples below: 30 days are 2,592,000,000 ms, more than a
// 32-bit int can hold.
constexpr std::int64_t kDay = 24LL * 3600 * 1000;
// A fixed time in milliseconds, given to the cache's clock and to the calls under test, so no
// result depends on when the tests run.
constexpr std::int64_t kNow = 1'800'000'000'000;

// Each test opens a new store in its own folder, so saved keys do not leak between tests. The
// cache is built on the store and has to be declared after it.
struct UpdateCheckTest : ::testing::Test {
    test::Folder dir;
    LocalStore store{dir.path / "store.db"};
    Cache cache{store, {}, [] { return kNow; }};

    // Builds an answer that did arrive: the leading true is about the request, while code carries
    // the service's verdict. Null data leaves the "data" key out altogether, which differs from
    // sending an empty object.
    GatewayResult reply(int code, ordered_json data, std::string msg = "消息") {
        ordered_json r{{"code", code}, {"msg", msg}};
        if (!data.is_null()) r["data"] = data;
        return {true, r, {}};
    }
};

TEST_F(UpdateCheckTest, AutomaticCheckIsDueOnlyAfterTheInterval) {
    Options o;
    o.autoUpdateInterval = 7;
    // The first start writes the time and does not check.
    EXPECT_FALSE(autoCheckDue(cache, o, kNow));
    // Saving the current time makes the first interval count from the first start.
    EXPECT_EQ(cacheLoad(cache, "lastCheckTime"), kNow);

    struct Case {
        std::int64_t ago;
        bool autoUpdate;
        bool due;
    };
    // The interval must be exceeded, not just reached: at exactly 7 days, 604,800,000 ms, nothing
    // is due, and one millisecond later it is.
    for (const Case& c : std::initializer_list<Case>{
             {7 * kDay + 1, true, true}, {7 * kDay, true, false}, {kDay, true, false}, {30 * kDay, false, false}}) {
        cacheSave(cache, "lastCheckTime", kNow - c.ago);
        o.autoUpdate = c.autoUpdate;
        EXPECT_EQ(autoCheckDue(cache, o, kNow), c.due) << c.ago;
        // Asking whether a check is due does not move the time, even when the answer is yes.
        // judgeUpdateReply writes it once the service has answered, so a check that fails stays
        // due.
        EXPECT_EQ(cacheLoad(cache, "lastCheckTime"), kNow - c.ago);
    }
    o.autoUpdate = false;
    cacheRemove(cache, "lastCheckTime");
    EXPECT_FALSE(autoCheckDue(cache, o, kNow));
    // While automatic checks are off, a missing time stays missing, so the interval begins at the
    // first call after they are turned on.
    EXPECT_TRUE(cacheLoad(cache, "lastCheckTime").is_null());
}

TEST_F(UpdateCheckTest, AnOfferShowsTheDialogUnlessAutomaticAndDismissed) {
    ordered_json offer{{"ver4update", "1.4.0"}, {"ver4show", "V1.4.0"}, {"memo", "说明"}};
    UpdateCheckOutcome o = judgeUpdateReply(cache, reply(0, offer), false, kNow);
    EXPECT_TRUE(o.showDialog);
    EXPECT_EQ(o.data["memo"], "说明");
    EXPECT_EQ(o.offered, "1.4.0");
    EXPECT_TRUE(o.toast.is_null());
    EXPECT_EQ(cacheLoad(cache, "lastCheckTime"), kNow);

    // The dismissed version is compared with "ver4update", the value reported as offered, and not
    // with the display text in "ver4show".
    cacheSave(cache, "canceledVersion", "1.4.0");
    EXPECT_FALSE(judgeUpdateReply(cache, reply(0, offer), false, kNow).showDialog);
    EXPECT_TRUE(judgeUpdateReply(cache, reply(0, offer), true, kNow).showDialog);  // a manual check offers it again
    // Same value and type only.
    cacheSave(cache, "canceledVersion", 140);
    EXPECT_TRUE(judgeUpdateReply(cache, reply(0, {{"ver4update", "140"}}), false, kNow).showDialog);
    EXPECT_FALSE(judgeUpdateReply(cache, reply(0, {{"ver4update", 140}}), false, kNow).showDialog);
}

// Without a key every package would fail its check, so nothing is offered.
TEST_F(UpdateCheckTest, NoOfferWithoutAKeyToCheckThePackage) {
    ordered_json offer{{"ver4update", "1.4.0"}, {"ver4show", "V1.4.0"}, {"memo", "说明"}};
    // The last argument says that no key is configured. The automatic check stays silent but still
    // records its time, so it is not due again until the interval has passed.
    UpdateCheckOutcome automatic = judgeUpdateReply(cache, reply(0, offer), false, kNow, false);
    EXPECT_FALSE(automatic.showDialog);
    EXPECT_TRUE(automatic.toast.is_null());
    EXPECT_EQ(cacheLoad(cache, "lastCheckTime"), kNow);
    UpdateCheckOutcome manual = judgeUpdateReply(cache, reply(0, offer), true, kNow, false);
    EXPECT_FALSE(manual.showDialog);
    EXPECT_EQ(manual.toast, json({{"title", kUpdateNotVerifiable}, {"duration", 3000}}));
    // Nothing offered: the manual check still says the service's word.
    EXPECT_EQ(judgeUpdateReply(cache, reply(0, ordered_json::object(), "当前已是最新版本"), true, kNow, false).toast,
              json({{"title", "当前已是最新版本"}}));
}

TEST_F(UpdateCheckTest, OtherAnswersToastOnlyOnAManualCheck) {
    struct Case {
        const char* what;
        GatewayResult r;
        bool manual;
        json toast;
        bool writesTime;
    };
    // Only an answer with code 0 writes the time; a refusal or a failed request leaves it alone.
    // On a manual check those two also set a duration of 3000 on the toast, while "no update" sets
    // only a title.
    std::vector<Case> cases = {
        {"no update, manual",
         reply(0, ordered_json::object(), "当前已是最新版本"),
         true,
         {{"title", "当前已是最新版本"}},
         true},
        {"no update, automatic", reply(0, nullptr, "当前已是最新版本"), false, nullptr, true},
        {"refused, manual",
         reply(1, nullptr, "版本号不正确"),
         true,
         {{"title", "版本号不正确"}, {"duration", 3000}},
         false},
        {"refused, automatic", reply(1, nullptr, "版本号不正确"), false, nullptr, false},
        {"failed, manual",
         {false, nullptr, "网络请求超时,请重试"},
         true,
         {{"title", "网络请求超时,请重试"}, {"duration", 3000}},
         false},
        {"failed, automatic", {false, nullptr, "网络请求超时,请重试"}, false, nullptr, false},
    };
    for (const auto& c : cases) {
        // Removed before each case, so that a time found afterwards can only have been written by
        // that case.
        cacheRemove(cache, "lastCheckTime");
        UpdateCheckOutcome o = judgeUpdateReply(cache, c.r, c.manual, kNow);
        EXPECT_FALSE(o.showDialog) << c.what;
        EXPECT_EQ(o.toast, c.toast) << c.what;
        EXPECT_EQ(cacheLoad(cache, "lastCheckTime").is_null(), !c.writesTime) << c.what;
    }
}

}  // namespace
}  // namespace aq
