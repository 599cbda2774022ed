/*
 * Exercises the life of a ToolSession: opening, typing, calculating, showing and copying the book,
 * and reacting to options. Most tests open a session through the Harness, which supplies data and
 * a cache and collects the toasts. A typed change makes the shown result stale, and asking for the
 * book then recalculates before any text is filled in. Two tests build the session themselves so
 * that the data request can be left unanswered.
 */
#include <gtest/gtest.h>

#include "harness.h"
#include "store/option_store.h"

namespace aq::test {
namespace {

TEST(ToolSession, BookBeforeASuccessfulCalculation) {
    Harness h;
    ToolSession& s = h.open(1001);
    s.set("S_流量_tmp", "");
    s.calcButton();
    ASSERT_FALSE(s.computed);
    // The calculation has already been tried with this empty flow, so the book button does not
    // repeat it: the page opens without text and asks for a calculation. A failure that only comes
    // to light when the book is asked for keeps the form instead.
    EXPECT_EQ(s.bookButton(), "");
    EXPECT_TRUE(s.bookPage);
    EXPECT_EQ(h.lastToast(), "请先完成计算！");
    EXPECT_FALSE(s.copyBook());
    EXPECT_EQ(h.lastToast(), "请先完成计算");
}

TEST(ToolSession, CopyAndRefreshUseTheStateOfTheMoment) {
    Harness h;
    ToolSession& s = h.open(3001);
    std::string book = s.bookButton();
    ASSERT_FALSE(book.empty());
    EXPECT_EQ(s.copyBook(), book);

    // An input changed since: the refreshed book is calculated anew, never
    // the new inputs beside the old results.
    s.set("S_坡度_千分之", "20");
    s.refreshBook();
    EXPECT_EQ(h.lastToast(), "刷新成功");
    EXPECT_NE(s.bookText.find("I = 20‰"), std::string::npos) << s.bookText;
    EXPECT_NE(s.bookText.find("v = 0.80 m/s"), std::string::npos) << s.bookText;
    // 0.57 is the speed before the slope was changed; finding it here would mean new inputs
    // printed beside old results.
    EXPECT_EQ(s.bookText.find("v = 0.57 m/s"), std::string::npos);
}

TEST(ToolSession, ChangedInputsMakeResultsStaleUntilTheNextCalculation) {
    Harness h;
    ToolSession& s = h.open(1001);
    s.set("S_流量_tmp", "3.2");
    s.calcButton();
    const J before = s.result;
    EXPECT_EQ(s.view()["stale"], false);
    s.set("S_流量_tmp", "3.2");  // the same value again changes nothing
    EXPECT_EQ(s.view()["stale"], false);

    s.set("S_流量_tmp", "2.0");
    EXPECT_EQ(s.view()["stale"], true);
    EXPECT_EQ(s.result, before);  // shown greyed, not blanked
    // The result is stale at this point, so the button calculates with 2.0 before it fills the
    // book.
    const std::string book = s.bookButton();
    EXPECT_EQ(s.view()["stale"], false);
    EXPECT_TRUE(s.bookPage);
    EXPECT_NE(s.result, before);

    // The same book as a calculation made at 2.0 from the start.
    Harness fresh;
    ToolSession& f = fresh.open(1001);
    f.set("S_流量_tmp", "2.0");
    f.calcButton();
    EXPECT_EQ(book, f.bookButton());
    EXPECT_EQ(s.result, f.result);
}

TEST(ToolSession, StaleBookWhoseRecalculationFailsShowsTheFailure) {
    Harness h;
    ToolSession& s = h.open(1001);
    s.set("S_流量_tmp", "");
    // Opening the tool already calculated once, so emptying the field is enough to make that
    // result stale.
    EXPECT_EQ(s.view()["stale"], true);
    EXPECT_EQ(s.bookButton(), "");
    EXPECT_EQ(h.lastToast(), "流量不能为空");
    EXPECT_FALSE(s.bookPage);  // the form stays, with the field to mend
    EXPECT_FALSE(s.computed);
    // A calculation that fails blanks the results, unlike a mere change of input, which leaves the
    // old ones visible.
    EXPECT_EQ(s.result["S_平均流速_ms"], "");
}

TEST(ToolSession, BookOnScreenFollowsOptionChanges) {
    Harness h;
    ToolSession& s = h.open(3001);
    const std::string before = s.bookButton();
    ASSERT_NE(before.find("v = 0.57 m/s"), std::string::npos) << before;
    h.option([](Options& o) { o.decimalPlaces = 4; });
    EXPECT_TRUE(s.bookPage);
    // Only the leading digits are checked, since two more follow with 4 places. The old two-place
    // text, with its unit right behind, must be gone.
    EXPECT_NE(s.bookText.find("v = 0.5"), std::string::npos) << s.bookText;
    EXPECT_EQ(s.bookText.find("v = 0.57 m/s"), std::string::npos) << s.bookText;
    EXPECT_EQ(s.view()["book"], s.bookText);
}

TEST(ToolSession, NumberFieldsReadFullWidthAndEveryBlank) {
    Harness h;
    ToolSession& s = h.open(1001);
    struct Case {
        const char* typed;
        const char* kept;
        const char* toast;  // "" when it calculates
    } cases[] = {
        {"３．２", "3.2", ""},
        {"1\u30000", "10", ""},
        {"\u3000 2 \u3000", "2", ""},
        {"3,2", "3,2", "流量必须是有效数字"},
        {"３，２", "3,2", "流量必须是有效数字"},
        {"\u3000", "", "流量不能为空"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Without this, a case that calculates would still see the toast of the case before it and
        // fail the empty comparison.
        h.toasts.clear();
        s.set("S_流量_tmp", c.typed);
        EXPECT_EQ(s.state["S_流量_tmp"], c.kept);
        s.calcButton();
        EXPECT_EQ(s.computed, std::string(c.toast).empty());
        EXPECT_EQ(h.lastToast(), c.toast);
    }
}

TEST(ToolSession, MissingTemplate) {
    Harness h;
    // The template is removed before opening, because the session asks for its data when it opens.
    h.data.erase("calcbook_03001");
    ToolSession& s = h.open(3001);
    EXPECT_EQ(h.titles(), std::vector<std::string>{"出错：获取计算书数据失败！"});
    // The tables are enough to calculate; only the book depends on the template.
    EXPECT_TRUE(s.computed);
    EXPECT_EQ(s.bookButton(), "");
    EXPECT_EQ(h.lastToast(), "获取计算书失败，请刷新重试！");
    EXPECT_TRUE(s.bookPage);
}

TEST(ToolSession, NothingRunsBeforeTheDataArrive) {
    Harness h;
    // The requester accepts the request and never calls back, which holds the session in the state
    // before its data arrive.
    ToolSession s(
        tool3001(), h.cache, [](const std::vector<RefItem>&, RefCallback) {},
        [&](const std::string&, const nlohmann::json& p) { h.toasts.push_back(p); });
    s.open();
    Options o;
    o.decimalPlaces = 5;
    setCalcOptions(o);
    // An option change normally recalculates. Without data it must do nothing, not even raise a
    // toast.
    s.optionsChanged();
    EXPECT_TRUE(h.toasts.empty());
    EXPECT_FALSE(s.computed);
    EXPECT_TRUE(findCell(s.view()["params"], "I_管材id")["options"].empty());
    EXPECT_EQ(s.view()["ready"], false);  // the page keeps the form closed to typing
}

TEST(ToolSession, RequestsTablesAndTemplate) {
    Harness h;
    std::vector<std::string> asked;
    // The requester only notes what was asked for, in order: the tables first and the book
    // template last.
    ToolSession s(tool1004(), h.cache,
                  [&](const std::vector<RefItem>& items, RefCallback) {
                      for (const auto& i : items) asked.push_back(i.type + "_" + i.param);
                  },
                  {});
    s.open();
    EXPECT_EQ(asked, (std::vector<std::string>{"datebase_pipe", "datebase_ResidentialWaterStandard",
                                               "datebase_UseWaterFlowDL", "datebase_U0_ac", "calcbook_01004"}));
}

TEST(ToolSession, FailureInsideTheCalculationIsShownAsError) {
    Harness h;
    ToolSession& s = h.open(1001);
    // The unit is not one the tool offers. The error is caught inside the session and shown as a
    // toast, so calcButton does not throw.
    s.set("S_流量单位id", "gal/min");
    s.calcButton();
    // rfind with position 0 tests only whether the text starts with the prefix, so the rest of the
    // message is free to change.
    EXPECT_EQ(h.lastToast().rfind("出错：", 0), 0u) << h.lastToast();
    EXPECT_FALSE(s.computed);
}

TEST(ToolSession, ViewNamesEveryFieldsKey) {
    Harness h;
    for (int id : {1001, 1004, 3001}) {
        ToolSession& s = h.open(id);
        J v = s.view();
        EXPECT_EQ(v["id"], id);
        EXPECT_EQ(v["ready"], true);
        for (const char* part : {"params", "results"})
            for (const auto& r : v[part])
                for (const auto& c : r["cells"]) {
                    const std::string kind = c["kind"];
                    if (kind == "select" || kind == "input" || kind == "check" || kind == "result") {
                        ASSERT_TRUE(c.contains("key")) << c.dump();
                        // A key found in neither object would give the page a cell that has no
                        // value behind it.
                        const bool known = s.state.contains(c["key"].get<std::string>()) ||
                                           s.result.contains(c["key"].get<std::string>());
                        EXPECT_TRUE(known) << id << " " << c.dump();
                    }
                }
    }
}

TEST(ToolSession, TypedValuesRefuseGarbage) {
    Harness h;
    ToolSession& s = h.open(1001);
    // The typed value must fit the member: an I_ member takes a whole number, a B_ member true or
    // false.
    EXPECT_THROW(s.set("I_管材id", "two"), std::invalid_argument);
    EXPECT_THROW(s.set("B_按内径计算", "yes"), std::invalid_argument);
    // Overlay converts in both directions: the number 50 becomes the text "50" for an S_ member,
    // and the text "2" becomes the number 2 for an I_ member.
    s.overlay(J{{"S_管长_m", 50}, {"I_管径id", "2"}});
    EXPECT_EQ(s.state["S_管长_m"], "50");
    EXPECT_EQ(s.state["I_管径id"], 2);
}

}  // namespace
}  // namespace aq::test

namespace aq::test {
namespace {

TEST(ToolSession, ListensToTheOptionStoreUntilDestroyed) {
    Harness h;
    OptionStore options(h.store);
    ToolSession& s = h.open(3001);
    s.set("S_管道计算内径_mm", "100");
    s.calcButton();
    s.listen(options);
    // The session hears of this only through listen, and the four places show that it
    // recalculated.
    options.update([](Options& o) { o.decimalPlaces = 4; });
    EXPECT_EQ(s.result["S_平均流速_ms"], "0.9500");
    // Destroys the session while the option store lives on, so the session's destructor has to
    // take the listener out. The reference s must not be used from here on.
    h.s.reset();
    // A listener left behind would run on freed memory (ASan reports it).
    options.update([](Options& o) { o.decimalPlaces = 1; });
    EXPECT_EQ(calcOptions().decimalPlaces, 1);
}

}  // namespace
}  // namespace aq::test
