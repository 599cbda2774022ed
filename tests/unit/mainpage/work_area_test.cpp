// The open-page list: order, eviction, back and swipe.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/work_area.h"

namespace aq {
namespace {

// These tests exercise the list of open pages through free functions on a plain WorkArea, with the
// time passed in as a number so that every outcome is fixed. Selecting a page inserts or moves it
// next to the current one and may evict another; going back, swiping and switching only move the
// current index. The time stamps decide which page is evicted, so the tests check which actions
// renew them as well as the order of the pages. An index and a current id of -1 mean that nothing
// is open.
std::vector<int> ids(const WorkArea& w) {
    std::vector<int> out;
    for (const auto& p : w.pages) out.push_back(p.toolId);
    return out;
}

// Opens each id in turn at times 1, 2, 3, ...
WorkArea opened(std::vector<int> order, int maxCount = 9) {
    WorkArea w;
    w.maxCount = maxCount;
    std::int64_t t = 0;
    // Each new page goes in after the current one, which here is the last, so the list ends up in
    // the order given as long as the ids differ and fit the limit.
    for (int id : order) selectPage(w, id, "t" + std::to_string(id), false, ++t);
    return w;
}

TEST(WorkArea, NewPagesGoRightAfterTheCurrentOne) {
    WorkArea w;
    auto c = selectPage(w, 1001, "生活给水管水力详算", false, 1);
    EXPECT_TRUE(c.changed);
    EXPECT_EQ(w.index, 0);
    EXPECT_EQ(w.slide, Slide::None);  // the first page does not slide in
    selectPage(w, 1004, "b", false, 2);
    EXPECT_EQ(w.slide, Slide::FromRight);
    goBack(w, 3);  // current: 1001 at 0
    // The current page is 1001 at 0, so 3001 goes in at 1 and pushes 1004 to 2; it is not added at
    // the end.
    selectPage(w, 3001, "c", false, 4);
    EXPECT_EQ(ids(w), (std::vector<int>{1001, 3001, 1004}));
    EXPECT_EQ(w.index, 1);
    EXPECT_EQ(w.currentId, 3001);
    EXPECT_EQ(w.previousId, 1001);
}

// The fourth argument is the narrow layout. The second page is the telling one, as in the wide
// layout it would slide in from the right.
TEST(WorkArea, NarrowLayoutDoesNotSlide) {
    WorkArea w;
    selectPage(w, 1001, "a", true, 1);
    selectPage(w, 1004, "b", true, 2);
    EXPECT_EQ(w.slide, Slide::None);
}

// Selecting the page already shown is reported as a repeat and not as a change, so a caller can
// tell the two apart, and the order stays.
TEST(WorkArea, SelectingTheCurrentPageIsARepeat) {
    WorkArea w = opened({1001, 1004});
    auto before = ids(w);
    auto c = selectPage(w, 1004, "t1004", false, 9);
    EXPECT_TRUE(c.repeat);
    EXPECT_FALSE(c.changed);
    EXPECT_EQ(ids(w), before);
}

TEST(WorkArea, SelectingAnOpenPageMovesItAfterTheCurrentOne) {
    WorkArea w = opened({1, 2, 3, 4});  // current 4 at index 3
    goBack(w, 10);
    goBack(w, 11);  // current 2 at index 1, order kept
    EXPECT_EQ(ids(w), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(w.currentId, 2);
    // Page 4 leaves index 3 and goes in after page 2 at index 1, so 3 moves to the end. Selecting
    // also renews its stamp to 12.
    selectPage(w, 4, "t4", false, 12);
    EXPECT_EQ(ids(w), (std::vector<int>{1, 2, 4, 3}));
    EXPECT_EQ(w.index, 2);
    EXPECT_EQ(w.pages[2].timeStamp, 12);
}

TEST(WorkArea, SelectingAnEarlierPageFromTheEndWrapsToTheFront) {
    WorkArea w = opened({1, 2, 3});  // current 3 is last
    selectPage(w, 2, "t2", false, 9);
    // Position after the last is past the end: the page moves to the front.
    EXPECT_EQ(ids(w), (std::vector<int>{2, 1, 3}));
    EXPECT_EQ(w.index, 0);
}

TEST(WorkArea, TheTenthPageReplacesTheOneBroughtForwardLeastRecently) {
    WorkArea w = opened({1, 2, 3, 4, 5, 6, 7, 8, 9});
    selectPage(w, 1, "t1", false, 20);  // 1 is fresh again; 2 is now the oldest
    ASSERT_EQ(w.currentId, 1);
    // Page 1 was selected while the last page was current, so it wrapped to the front and this is
    // 0. The new page is then expected at 1.
    int at = w.index;
    auto c = selectPage(w, 10, "t10", false, 21);
    ASSERT_TRUE(c.evicted.has_value());
    EXPECT_EQ(*c.evicted, 2);
    // The evicted page is no longer in the list, so its title has to come back with the change.
    EXPECT_EQ(c.evictedTitle, "t2");
    EXPECT_EQ(w.pages.size(), 9u);
    EXPECT_EQ(w.index, at + 1);
    EXPECT_EQ(w.pages[static_cast<size_t>(w.index)].toolId, 10);
    EXPECT_EQ(w.pages[static_cast<size_t>(at)].toolId, 1);  // right after the page that was current
    for (const auto& p : w.pages) EXPECT_NE(p.toolId, 2);
}

TEST(WorkArea, AFullListWithTheLastPageCurrentPutsTheNewPageFirst) {
    WorkArea w = opened({1, 2, 3}, 3);
    // Page 1 has the oldest stamp and goes. The place after the current page was 2 + 1 = 3, past
    // the end, so page 4 goes to the front.
    auto c = selectPage(w, 4, "t4", false, 10);
    EXPECT_EQ(c.evicted, 1);
    EXPECT_EQ(ids(w), (std::vector<int>{4, 2, 3}));
    EXPECT_EQ(w.index, 0);
}

TEST(WorkArea, EvictionTieGoesToTheFirstOldest) {
    WorkArea w;
    w.maxCount = 3;
    for (int id : {1, 2, 3}) selectPage(w, id, "t", false, 5);  // all stamped 5
    auto c = selectPage(w, 4, "t4", false, 6);
    // With equal stamps the place in the list decides, and page 1 stands first.
    EXPECT_EQ(c.evicted, 1);
}

TEST(WorkArea, BackAndSwipeOnlyMoveTheIndex) {
    struct Case {
        const char* name;
        int steps;  // negative: back or rightward swipe; positive: leftward swipe
        bool swipe;
        int currentId;
    };
    // All start on page 3 at index 2. One step back gives index 1; three give 1, 0 and round to 2,
    // page 3 again. A leftward swipe goes past the end to index 0.
    const Case cases[] = {
        {"back once", -1, false, 2},
        {"back wraps round", -3, false, 3},
        {"leftward swipe wraps to the front", 1, true, 1},
        {"rightward swipe", -1, true, 2},
    };
    for (const auto& k : cases) {
        WorkArea w = opened({1, 2, 3});
        // A copy from before the moves, to compare the stamps with.
        auto stamps = w.pages;
        for (int i = 0; i < (k.steps < 0 ? -k.steps : k.steps); ++i) {
            if (!k.swipe) goBack(w, 100 + i);
            else swipePage(w, k.steps > 0, 100 + i);
        }
        EXPECT_EQ(ids(w), (std::vector<int>{1, 2, 3})) << k.name;
        EXPECT_EQ(w.currentId, k.currentId) << k.name;
        EXPECT_EQ(w.pages[static_cast<size_t>(w.index)].toolId, k.currentId) << k.name;
        // The times passed in are not stored: going back or swiping does not count as use and does
        // not protect a page from eviction.
        for (size_t i = 0; i < 3; ++i) EXPECT_EQ(w.pages[i].timeStamp, stamps[i].timeStamp) << k.name;
        EXPECT_FALSE(w.swipeFlag) << k.name;
    }
}

TEST(WorkArea, BackWithOnePageDoesNothing) {
    WorkArea w = opened({1001});
    auto c = goBack(w, 5);
    EXPECT_FALSE(c.changed);
    EXPECT_EQ(w.currentId, 1001);
    EXPECT_FALSE(w.swipeFlag);
    // With a second page open the same call does move, so the refusal above came from the lack of
    // another page.
    selectPage(w, 1004, "b", false, 6);
    goBack(w, 7);
    EXPECT_EQ(w.currentId, 1001);
}

// The moves run 3, 2, 3, 2 without wrapping: towards the front the page comes from the left,
// towards the end from the right.
TEST(WorkArea, SlideFollowsTheDirection) {
    WorkArea w = opened({1, 2, 3});
    goBack(w, 10);
    EXPECT_EQ(w.slide, Slide::FromLeft);
    swipePage(w, true, 11);
    EXPECT_EQ(w.slide, Slide::FromRight);
    swipePage(w, false, 12);
    EXPECT_EQ(w.slide, Slide::FromLeft);
}

TEST(WorkArea, ClearKeepsTheLimit) {
    WorkArea w = opened({1, 2}, 4);
    clearWorkArea(w);
    EXPECT_TRUE(w.pages.empty());
    EXPECT_EQ(w.index, -1);
    EXPECT_EQ(w.currentId, -1);
    EXPECT_EQ(w.maxCount, 4);
}

TEST(WorkArea, SwitchingFromTheStripKeepsTheOrderAndCountsAsUse) {
    WorkArea w = opened({1, 2, 3, 4});  // current 4 at index 3
    // Unlike selectPage, this leaves the page where it is, at index 1; unlike goBack, it renews
    // its stamp.
    auto c = switchToPage(w, 2, 10);
    EXPECT_TRUE(c.changed);
    EXPECT_EQ(ids(w), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(w.index, 1);
    EXPECT_EQ(w.currentId, 2);
    EXPECT_EQ(w.previousId, 4);
    EXPECT_EQ(w.slide, Slide::FromLeft);
    EXPECT_FALSE(w.swipeFlag);
    EXPECT_EQ(w.pages[1].timeStamp, 10);
    EXPECT_TRUE(switchToPage(w, 2, 11).repeat);
    EXPECT_FALSE(switchToPage(w, 99, 12).changed);  // not open: nothing happens
    EXPECT_EQ(w.currentId, 2);
    switchToPage(w, 3, 13);
    EXPECT_EQ(w.slide, Slide::FromRight);
    // The page used last through the strip is not the next one evicted.
    WorkArea full = opened({1, 2, 3}, 3);
    switchToPage(full, 1, 20);
    // The stamps are 20, 2 and 3, so page 2 is the oldest. Without the renewal page 1 would have
    // been evicted.
    EXPECT_EQ(selectPage(full, 4, "t4", false, 21).evicted, 2);
}

TEST(WorkArea, SavedPagesComeBackWithTheCurrentOneOnTop) {
    WorkArea w = opened({1001, 2, 3001});
    // Makes a page in the middle the current one with the latest stamp, so the restored current
    // page cannot simply be the first or the last. The stamps are now 1, 10 and 3.
    switchToPage(w, 2, 10);
    auto all = [](int) { return true; };
    WorkArea back = restoredArea(savedPages(w), 9, all);
    EXPECT_EQ(ids(back), (std::vector<int>{1001, 2, 3001}));
    EXPECT_EQ(back.currentId, 2);
    EXPECT_EQ(back.index, 1);
    EXPECT_EQ(back.currentTitle, "t2");
    EXPECT_EQ(back.maxCount, 9);

    // A lower limit keeps the pages used last; the current one went, so the latest is on top.
    WorkArea two = restoredArea(savedPages(w), 2, all);
    EXPECT_EQ(ids(two), (std::vector<int>{2, 3001}));
    EXPECT_EQ(two.currentId, 2);
    WorkArea one = restoredArea(savedPages(opened({1001, 2, 3001})), 1, all);
    EXPECT_EQ(ids(one), (std::vector<int>{3001}));
    EXPECT_EQ(one.currentId, 3001);

    // Unknown pages, repeats and damaged members are dropped.
    nlohmann::json saved = {{"pages",
                             {{{"toolId", 1001}, {"toolTitle", "a"}, {"timeStamp", 1}},
                              {{"toolId", 7777}, {"toolTitle", "x"}, {"timeStamp", 2}},
                              {{"toolId", 1001}, {"toolTitle", "a"}, {"timeStamp", 3}},
                              {{"toolId", "1004"}, {"toolTitle", "b"}},
                              {{"toolId", 1004}},
                              42}},
                            {"currentId", "1001"}};
    // Only the first 1001 survives: 7777 is refused by the filter, the second 1001 is a repeat,
    // "1004" is text, the next entry has no title or stamp, and 42 is no object. The saved current
    // id is text as well, yet the one page left becomes current.
    WorkArea kept = restoredArea(saved, 9, [](int id) { return id != 7777; });
    EXPECT_EQ(ids(kept), (std::vector<int>{1001}));
    EXPECT_EQ(kept.currentId, 1001);
    // Saved data of the wrong shape gives an empty area and no exception, so a start with damaged
    // data simply has no pages open.
    for (const auto& junk : {nlohmann::json(), nlohmann::json("x"), nlohmann::json({{"pages", 3}})}) {
        WorkArea none = restoredArea(junk, 9, all);
        EXPECT_TRUE(none.pages.empty());
        EXPECT_EQ(none.currentId, -1);
        EXPECT_EQ(none.index, -1);
    }
}

}  // namespace
}  // namespace aq
