// Reference data: served from the cache after the first fetch.
#include "app/web_data.h"
#include "client_fixture.h"
#include "store/text_codec.h"
#include "test_server.h"

namespace aq::test {
namespace {

using ordered_json = nlohmann::ordered_json;

// Exercises getWebData, which answers from the cache where it can, asks the service for the rest
// and merges the two. The fixture records what comes out of it: data for the delivered result,
// pages for page changes and the base fixture's events for toasts. Tests wait on these records,
// since a fetch finishes only as the loop turns. The later tests go through the ways a fetch can
// fail, the expired login and the built-in copy that can replace a missing answer.
class WebDataTest : public ClientFixture {
protected:
    std::optional<ordered_json> data;
    std::vector<std::string> pages;

    // The callbacks write into the fixture, so data having a value means the result callback ran.
    WebDataHooks hooks() {
        return {toast(), [this](const ordered_json& r) { data = r; },
                [this](const std::string& p) { pages.push_back(p); }};
    }
    std::vector<std::string> toastTitles() {
        std::vector<std::string> titles;
        for (const auto& e : events)
            if (e.payload.contains("title") && e.payload["icon"] == "none") titles.push_back(e.payload["title"]);
        return titles;
    }
};

// Answers getWebData with one member per requested item, built from its key.
void serveItems(const httplib::Request& req, httplib::Response& res) {
    // An item {"type":"datebase","param":"pipe"} is answered as "datebase_pipe":
    // [["served","pipe"]], which shows in the tests that a value came from here and not from the
    // cache.
    auto items = nlohmann::json::parse(req.get_param_value("paramstr"));
    nlohmann::json reply = {{"code", 0}, {"msg", ""}, {"data", nlohmann::json::object()}};
    for (const auto& item : items)
        reply["data"][item["type"].get<std::string>() + "_" + item["param"].get<std::string>()] =
            nlohmann::json::array({nlohmann::json::array({"served", item["param"]})});
    res.set_content(reply.dump(), "application/json");
}

TEST_F(WebDataTest, AllCachedSendsNothingAndAnswersAtOnce) {
    TestServer server(serveItems);
    connect(server.url());
    // Cache keys are type, underscore and param, the same names the merged result uses.
    cacheSave(*cache, "datebase_pipe", ordered_json::array({1, 2}));
    // A cached string comes back as stored, with its percent signs still in place.
    cacheSave(*cache, "calcbook_01001", "%E8%AE%A1");
    getWebData(*gateway, *cache, {{"datebase", "pipe"}, {"calcbook", "01001"}}, hooks());
    ASSERT_TRUE(data.has_value());  // before any loop turn
    EXPECT_EQ(*data, (ordered_json{{"datebase_pipe", {1, 2}}, {"calcbook_01001", "%E8%AE%A1"}}));
    EXPECT_TRUE(server.seen().empty());
    EXPECT_TRUE(events.empty());
}

TEST_F(WebDataTest, MixedRequestsOnlyTheMissingItemsAndMergesThenCaches) {
    TestServer server(serveItems);
    connect(server.url());
    cacheSave(*cache, "datebase_pipe", ordered_json::array({"cached"}));
    getWebData(*gateway, *cache, {{"datebase", "pipe"}, {"datebase", "density"}, {"calcbook", "03002"}}, hooks());
    // One missing item is enough to hold back the whole answer, the cached pipe entry included.
    EXPECT_FALSE(data.has_value());
    wait([&] { return data.has_value(); });

    auto seen = server.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].params.find("act")->second, "getWebData");
    // The missing items keep the order in which they were asked for, and the cached one is left
    // out.
    EXPECT_EQ(seen[0].params.find("paramstr")->second,
              R"([{"type":"datebase","param":"density"},{"type":"calcbook","param":"03002"}])");
    EXPECT_EQ((*data)["datebase_pipe"], ordered_json::array({"cached"}));
    EXPECT_EQ((*data)["datebase_density"], ordered_json::parse(R"([["served","density"]])"));
    EXPECT_EQ((*data)["calcbook_03002"], ordered_json::parse(R"([["served","03002"]])"));
    EXPECT_EQ(cacheLoad(*cache, "calcbook_03002"), ordered_json::parse(R"([["served","03002"]])"));
    // The loading toast came and went.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].payload["title"], "加载中...");

    // Second time round, everything is local.
    data.reset();
    getWebData(*gateway, *cache, {{"datebase", "density"}, {"calcbook", "03002"}}, hooks());
    EXPECT_TRUE(data.has_value());
    EXPECT_EQ(server.seen().size(), 1u);
}

TEST_F(WebDataTest, DamagedCacheEntryIsFetchedAgain) {
    TestServer server(serveItems);
    connect(server.url());
    // Written straight to the store in the encoded form the cache uses for keys and values. The
    // entry is therefore found and decoded, and only the JSON inside it is broken.
    store->set(encodeText("datebase_pipe"), encodeText("{not json"));
    getWebData(*gateway, *cache, {{"datebase", "pipe"}}, hooks());
    // An entry that does not parse counts as missing, so it is fetched and then overwritten with
    // the served value.
    wait([&] { return data.has_value(); });
    EXPECT_EQ((*data)["datebase_pipe"], ordered_json::parse(R"([["served","pipe"]])"));
    EXPECT_EQ(cacheLoad(*cache, "datebase_pipe"), ordered_json::parse(R"([["served","pipe"]])"));
}

TEST_F(WebDataTest, RepliesThatGiveNoDataShowAToastOnly) {
    struct Case {
        int status;
        const char* body;
        const char* toast;
    };
    // A code given as the string "0" counts as missing, just like no code at all. The row without
    // msg has a valid code, so it gets past that check and fails on the next.
    const std::vector<Case> cases = {
        {200, R"({"code":1,"msg":"参数错误"})", "参数错误"},
        {200, R"([1,2])", "网络数据为空或格式不正确！"},
        {200, R"({"msg":"x"})", "网络数据缺少code字段！"},
        {200, R"({"code":"0","msg":"x"})", "网络数据缺少code字段！"},
        {200, R"({"code":0})", "网络数据缺少msg字段！"},
        {200, "garbage", "返回数据解析失败"},
        {404, "", "HTTP错误 404：页面未找到"},
    };
    // The handler reads the same index as the loop, and each row waits for its events before the
    // index moves on.
    std::size_t i = 0;
    TestServer server([&](const httplib::Request&, httplib::Response& res) {
        res.status = cases[i].status;
        res.set_content(cases[i].body, "application/json");
    });
    connect(server.url());
    for (; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].body);
        events.clear();
        getWebData(*gateway, *cache, {{"datebase", "pipe"}}, hooks());
        // Three events make a full round: loading shown, loading hidden, then the message, which
        // is therefore the last one.
        wait([&] { return events.size() >= 3; });
        EXPECT_EQ(toastTitles(), std::vector<std::string>{cases[i].toast});
        EXPECT_EQ(events.back().payload["duration"], 3000);
        EXPECT_FALSE(data.has_value());
    }
    // None of the failed replies left a cache entry, which would have kept later calls from asking
    // again.
    EXPECT_TRUE(cacheLoad(*cache, "datebase_pipe").is_null());
    EXPECT_TRUE(pages.empty());
}

TEST_F(WebDataTest, ExpiredLoginShowsMessageThenOpensLoginPageLater) {
    TestServer server([](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"code":103,"msg":"登录已失效，请重新登录"})", "application/json");
    });
    connect(server.url());
    getWebData(*gateway, *cache, {{"datebase", "pipe"}}, hooks());
    wait([&] { return toastTitles().size() == 1; });
    EXPECT_EQ(toastTitles()[0], "登录已失效，请重新登录");
    EXPECT_TRUE(pages.empty());  // not before the message has been seen
    // The page opens some time after the message, so this wait gets a limit of its own.
    wait([&] { return !pages.empty(); }, 3000);
    EXPECT_EQ(pages, std::vector<std::string>{"/pages/login/login"});
    EXPECT_FALSE(data.has_value());
}

TEST_F(WebDataTest, UnknownCodeDoesNothing) {
    TestServer server([](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"code":7,"msg":"?"})", "application/json");
    });
    connect(server.url());
    getWebData(*gateway, *cache, {{"datebase", "pipe"}}, hooks());
    wait([&] { return events.size() == 2; });  // loading shown and hidden
    // The condition is never true, so the loop keeps turning for 100 ms and a late toast would
    // have time to appear.
    loop.runUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_TRUE(toastTitles().empty());
    EXPECT_FALSE(data.has_value());
}

TEST_F(WebDataTest, BuiltInCopyStandsInOnlyWhenTheServiceGivesNoAnswer) {
    // Keyed like the cache, by type and param, so item.key() finds an entry directly.
    const nlohmann::json builtin = {{"datebase_pipe", {{"builtin", "pipe"}}}, {"calcbook_01001", "%E5%86%85"}};
    struct Case {
        int status;
        const char* body;
        std::vector<WebDataItem> items;
        bool fromBuiltin;
        const char* toast;  // the one toast with icon "none", if any
    };
    // The second row expects no toast because the first has already announced the built-in copy.
    // In the last row pipe is available but nosuch is not, and one gap is enough for the copy not
    // to be used at all.
    const std::vector<Case> cases = {
        // No answer: the built-in copy, announced once for the run.
        {500, "", {{"datebase", "pipe"}}, true, "离线：使用内置数据"},
        {200, "garbage", {{"datebase", "pipe"}, {"calcbook", "01001"}}, true, nullptr},
        // The service answered: its word stands.
        {200, R"({"code":1,"msg":"参数错误"})", {{"datebase", "pipe"}}, false, "参数错误"},
        // The built-in copy lacks an item: the failure as before.
        {502, "", {{"datebase", "pipe"}, {"datebase", "nosuch"}}, false, "HTTP错误 502：错误的网关"},
    };
    std::size_t i = 0;
    TestServer server([&](const httplib::Request&, httplib::Response& res) {
        res.status = cases[i].status;
        res.set_content(cases[i].body, "application/json");
    });
    connect(server.url());
    // Lives outside the loop because its announced flag has to carry over from one row to the
    // next.
    BuiltinFallback fallback{&builtin};
    cacheSave(*cache, "datebase_density", ordered_json::array({"cached"}));
    for (; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        events.clear();
        data.reset();
        WebDataHooks h = hooks();
        h.builtin = &fallback;
        auto items = cases[i].items;
        // A cached item joins every request, to show that cached and built-in values end up in one
        // result.
        items.push_back({"datebase", "density"});
        getWebData(*gateway, *cache, items, h);
        // A row ends either with data or with one message, so both are accepted here; the short
        // run after it gives an unexpected extra toast time to show.
        wait([&] { return events.size() >= 2 && (data.has_value() || toastTitles().size() == 1); });
        loop.runUntil([] { return false; }, std::chrono::milliseconds(50));
        EXPECT_EQ(toastTitles(),
                  cases[i].toast ? std::vector<std::string>{cases[i].toast} : std::vector<std::string>{});
        ASSERT_EQ(data.has_value(), cases[i].fromBuiltin);
        if (!data) continue;
        EXPECT_EQ((*data)["datebase_density"], ordered_json::array({"cached"}));
        for (const auto& item : cases[i].items) {
            // The dump and parse turn plain json into ordered_json so that the two can be
            // compared.
            EXPECT_EQ((*data)[item.key()], ordered_json::parse(builtin[item.key()].dump()));
            // Never cached: the next call asks the service again.
            EXPECT_TRUE(cacheLoad(*cache, item.key()).is_null());
        }
    }
    EXPECT_TRUE(fallback.announced);
}

}  // namespace
}  // namespace aq::test
