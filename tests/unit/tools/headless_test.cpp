/*
 * Drives complete tool sessions through runHeadless, which takes a request and answers with one
 * JSON object holding state, result, computed flag, toasts, book and view. The request helper sets
 * the tool id, the data directory and the actions; a test adds state, options or a store path on
 * top before the run. Actions take effect in list order, so several tests build the same situation
 * by two different routes and expect equal output. Requests that cannot be understood are expected
 * to throw std::invalid_argument instead of answering with toasts.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "cli/headless.h"
#include "harness.h"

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
        // Tool 1004 works on rows, so it gets two before its calculation: one from the default
        // entry fields and one with 3 typed in. Its actions may raise toasts, which is why the
        // empty-toast check below exempts this id.
        if (id == 1004) actions = {"add", "set S_户均人数=3", "add", "calc"};
        actions.push_back("book");
        J out = runHeadless(request(id, actions));
        EXPECT_TRUE(out["computed"].get<bool>()) << out["toasts"].dump();
        EXPECT_TRUE(out["toasts"].empty() || id == 1004) << out["toasts"].dump();
        const std::string book = out["book"];
        EXPECT_FALSE(book.empty());
        EXPECT_EQ(book.find("<--"), std::string::npos) << book;
        EXPECT_EQ(out["view"]["id"], id);
        // The names are collected in the object's own order, so a moved, added or dropped member
        // fails here just as a renamed one does.
        EXPECT_EQ(std::vector<std::string>({"state", "result", "computed", "toasts", "book", "view"}), [&] {
            std::vector<std::string> k;
            for (auto& [key, v] : out.items()) k.push_back(key);
            return k;
        }());
    }
}

TEST(Headless, StateOverlayOptionsAndActions) {
    HeadlessRequest r = request(3001, {"calc", "option decimalPlaces=3", "copy"});
    r.state = {{"S_管道计算内径_mm", "100"}, {"S_管渠粗糙系数", "0.009"}, {"S_充满度", "0.5"}, {"S_坡度_千分之", "10"}};
    r.options = {{"keepTrailingZeros", true}};
    J out = runHeadless(r);
    // Three decimals appear although the option action comes after calc, so changing an option has
    // to recalculate the result that is already there.
    EXPECT_EQ(out["result"]["S_流量_ls"], "3.731");
    // No book was shown, so the copy refuses.
    EXPECT_EQ(out["toasts"].back()["title"], "请先完成计算");
    EXPECT_EQ(calcOptions(), Options{});  // the run leaves the process options as they were
}

TEST(Headless, StorePersistsBetweenRuns) {
    // The process id in the name keeps test processes running side by side from sharing one
    // database file.
    const auto file = std::filesystem::temp_directory_path() / ("aq_tools_store_" + std::to_string(::getpid()) + ".db");
    std::filesystem::remove(file);
    HeadlessRequest first = request(1001, {"set S_流量_tmp=2", "calc"});
    first.storePath = file;
    runHeadless(first);
    HeadlessRequest second = request(1001);
    second.storePath = file;
    // The second request carries no actions, so the "2" can only have come from the store file; a
    // fresh form would show the default flow.
    EXPECT_EQ(runHeadless(second)["state"]["S_流量_tmp"], "2");
    std::filesystem::remove(file);
}

TEST(Headless, RefusesWhatItDoesNotKnow) {
    EXPECT_THROW(runHeadless(request(9999)), std::invalid_argument);
    EXPECT_THROW(runHeadless(request(1001, {"fly"})), std::invalid_argument);
    EXPECT_THROW(runHeadless(request(1001, {"set nothing"})), std::invalid_argument);
    // No add comes first, so there is no row 1 to delete.
    EXPECT_THROW(runHeadless(request(1004, {"delete 1"})), std::invalid_argument);
    HeadlessRequest r = request(1001);
    r.options = {{"noSuchOption", 1}};
    EXPECT_THROW(runHeadless(r), std::invalid_argument);
    r.options = {{"decimalPlaces", "two"}};
    EXPECT_THROW(runHeadless(r), std::invalid_argument);
}

// 1003: a deleted row leaves the old total greyed, never looking current;
// typing in the entry fields alone does not.
TEST(Headless, ResultsGoStaleWhenRowsChangeNotWhenEntryFieldsDo) {
    // The first add takes the default quantity and the second takes 5, so the two rows differ and
    // deleting row 1 must change the total.
    const std::vector<std::string> twoRows = {"add", "set S_管件数量_tmp=5", "add", "calc"};
    auto run = [&](std::vector<std::string> more) {
        std::vector<std::string> actions = twoRows;
        actions.insert(actions.end(), more.begin(), more.end());
        return runHeadless(request(1003, actions));
    };
    J calculated = run({});
    ASSERT_TRUE(calculated["computed"].get<bool>()) << calculated["toasts"].dump();
    const J total = calculated["result"]["S_总折算管长_m"];
    EXPECT_EQ(calculated["view"]["stale"], false);

    // The entry fields only feed the next add; the rows behind the result are untouched.
    EXPECT_EQ(run({"set S_管件数量_tmp=7", "set I_管径id_tmp=3"})["view"]["stale"], false);

    J deleted = run({"delete 1"});
    EXPECT_EQ(deleted["view"]["stale"], true);
    EXPECT_EQ(deleted["result"]["S_总折算管长_m"], total);
    EXPECT_EQ(findCell(deleted["view"]["results"], "S_总折算管长_m")["text"], total);

    J booked = run({"delete 1", "book"});
    // Asking for the book while the result is stale recalculates first, which clears the flag and
    // replaces the old total.
    EXPECT_EQ(booked["view"]["stale"], false);
    EXPECT_NE(booked["result"]["S_总折算管长_m"], total);
    // Deleting row 1 leaves just the row with quantity 5, so a form that only ever had that row
    // must give the same result and book.
    J oneRow = runHeadless(request(1003, {"set S_管件数量_tmp=5", "add", "calc", "book"}));
    EXPECT_EQ(booked["result"], oneRow["result"]);
    EXPECT_EQ(booked["book"], oneRow["book"]);
}

// The command line's state overlay counts as typing: a book asked for right
// after it is calculated from those inputs.
TEST(Headless, BookAfterAStateOverlayIsCalculatedFromIt) {
    HeadlessRequest r = request(3001, {"book"});
    r.state = {{"S_坡度_千分之", "20"}};
    J out = runHeadless(r);
    J typed = runHeadless(request(3001, {"set S_坡度_千分之=20", "calc", "book"}));
    // Guards the comparison below: if a slope of 20 gave the default book, equality would prove
    // nothing.
    EXPECT_NE(runHeadless(request(3001, {"book"}))["book"], typed["book"]);
    EXPECT_EQ(out["book"], typed["book"]);
}

}  // namespace
}  // namespace aq::test
