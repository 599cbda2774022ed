#include <gtest/gtest.h>
#include <unistd.h>

#include "harness.h"
#include "tools/headless.h"

namespace aq::test {
namespace {

HeadlessRequest request(int id, std::vector<std::string> actions = {}) {
    HeadlessRequest r;
    r.id = id;
    r.dataDir = AQ_TEST_DATA_DIR;
    r.actions = std::move(actions);
    return r;
}

TEST(Headless, RunsOnTheProjectDataWithEveryBookFilled) {
    for (int id : {1001, 1004, 3001}) {
        SCOPED_TRACE(id);
        std::vector<std::string> actions;
        if (id == 1004) actions = {"add", "set S_户均人数=3", "add", "calc"};
        actions.push_back("book");
        J out = runHeadless(request(id, actions));
        EXPECT_TRUE(out["computed"].get<bool>()) << out["toasts"].dump();
        EXPECT_TRUE(out["toasts"].empty() || id == 1004) << out["toasts"].dump();
        const std::string book = out["book"];
        EXPECT_FALSE(book.empty());
        EXPECT_EQ(book.find("<--"), std::string::npos) << book;
        EXPECT_EQ(out["view"]["id"], id);
        EXPECT_EQ(std::vector<std::string>({"state", "result", "computed", "toasts", "book", "view"}),
                  [&] { std::vector<std::string> k; for (auto& [key, v] : out.items()) k.push_back(key); return k; }());
    }
}

TEST(Headless, StateOverlayOptionsAndActions) {
    HeadlessRequest r = request(3001, {"calc", "option decimalPlaces=3", "copy"});
    r.state = {{"S_管道计算内径_mm", "100"}, {"S_管渠粗糙系数", "0.009"}, {"S_充满度", "0.5"}, {"S_坡度_千分之", "10"}};
    r.options = {{"keepTrailingZeros", true}};
    J out = runHeadless(r);
    EXPECT_EQ(out["result"]["S_流量_ls"], "3.731");
    // No book was shown, so the copy refuses.
    EXPECT_EQ(out["toasts"].back()["title"], "请先完成计算");
    EXPECT_EQ(calcOptions(), Options{});  // the run leaves the process options as they were
}

TEST(Headless, StorePersistsBetweenRuns) {
    const auto file = std::filesystem::temp_directory_path() / ("aq_tools_store_" + std::to_string(::getpid()) + ".db");
    std::filesystem::remove(file);
    HeadlessRequest first = request(1001, {"set S_流量_tmp=2", "calc"});
    first.storePath = file;
    runHeadless(first);
    HeadlessRequest second = request(1001);
    second.storePath = file;
    EXPECT_EQ(runHeadless(second)["state"]["S_流量_tmp"], "2");
    std::filesystem::remove(file);
}

TEST(Headless, RefusesWhatItDoesNotKnow) {
    EXPECT_THROW(runHeadless(request(9999)), std::invalid_argument);
    EXPECT_THROW(runHeadless(request(1001, {"fly"})), std::invalid_argument);
    EXPECT_THROW(runHeadless(request(1001, {"set nothing"})), std::invalid_argument);
    EXPECT_THROW(runHeadless(request(1004, {"delete 1"})), std::invalid_argument);
    HeadlessRequest r = request(1001);
    r.options = {{"noSuchOption", 1}};
    EXPECT_THROW(runHeadless(r), std::invalid_argument);
    r.options = {{"decimalPlaces", "two"}};
    EXPECT_THROW(runHeadless(r), std::invalid_argument);
}

}  // namespace
}  // namespace aq::test
