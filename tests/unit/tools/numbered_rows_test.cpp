/*
 * Checks the helpers that keep a growing list of rows inside a flat form state, where a member of
 * row n is stored under its name followed by n and I_总行数 holds the count. The lower layer counts,
 * appends, deletes and parses row actions. RowList sits on top: one description of entries,
 * computed members and columns drives adding, deleting, the table, the empty check and the book
 * repeats. Both layers change the session's state, clear its computed flag when rows change, and
 * report through toasts, so the tests look at those three together.
 */
#include <gtest/gtest.h>

#include "store/cache.h"
#include "store/local_store.h"
#include "tools/numbered_rows.h"
#include "tools/row_list.h"
#include "tools/tool.h"
#include "tools/view.h"

namespace aq::test {
namespace {

using J = nlohmann::ordered_json;

// A bare session: only the form state, the toasts and `computed` matter here.
struct Rows {
    // Declaration order matters: the cache is built on the store, and the session on the
    // definition and the cache. Members are destroyed in reverse, so the session goes before what
    // it was built from.
    LocalStore store{":memory:"};
    Cache cache{store, {}, {}};
    ToolDef def;
    std::vector<std::string> toasts;
    std::unique_ptr<ToolSession> s;

    explicit Rows(J state) {
        def.initialState = [state] { return state; };
        def.initialResult = [] { return J::object(); };
        // The callback captures this to reach the toasts vector, so a Rows object has to stay at
        // its address while the session lives. Only the titles of toast events are kept.
        s = std::make_unique<ToolSession>(def, cache, nullptr,
                                          [this](const std::string& name, const nlohmann::json& p) {
                                              if (name == "toast") toasts.push_back(p["title"].get<std::string>());
                                          });
        // Starting from true lets a test see whether a row function cleared the flag or left it
        // alone.
        s->computed = true;
    }
};

J threeRows() {
    // S_其他 has no row number and stands for the members a row deletion must leave alone.
    return J{{"I_总行数", 3}, {"S_a1", "a1"}, {"S_b1", "b1"}, {"S_a2", "a2"},
             {"S_b2", "b2"},  {"S_a3", "a3"}, {"S_b3", "b3"}, {"S_其他", "x"}};
}

TEST(NumberedRows, DeletingAnyRowMovesTheLaterOnesUp) {
    struct Case {
        long long k;
        std::vector<std::string> a, b;
    };
    // For k = 1, a2 moves to S_a1 and a3 to S_a2, then S_a3 is removed and the count drops from 3
    // to 2. For k = 3 nothing moves and only the last row is removed.
    for (const Case& c : {Case{1, {"a2", "a3"}, {"b2", "b3"}}, Case{2, {"a1", "a3"}, {"b1", "b3"}},
                          Case{3, {"a1", "a2"}, {"b1", "b2"}}}) {
        Rows r(threeRows());
        deleteNumberedRow(*r.s, c.k, {"S_a", "S_b"});
        const J& st = r.s->state;
        EXPECT_EQ(st["I_总行数"], 2) << c.k;
        EXPECT_EQ(rowCount(*r.s), 2);
        for (long long n = 1; n <= 2; ++n) {
            // Rows are numbered from 1 while the expected vectors start at 0.
            EXPECT_EQ(st[rowKey("S_a", n)], c.a[n - 1]) << "delete " << c.k;
            EXPECT_EQ(st[rowKey("S_b", n)], c.b[n - 1]) << "delete " << c.k;
        }
        EXPECT_FALSE(st.contains("S_a3"));
        EXPECT_FALSE(st.contains("S_b3"));
        EXPECT_EQ(st["S_其他"], "x");
        EXPECT_FALSE(r.s->computed);
        EXPECT_EQ(r.toasts, std::vector<std::string>{"删除成功"});
    }
}

TEST(NumberedRows, AMemberMissingFromTheNextRowDoesNotLeaveTheOldValue) {
    J st = threeRows();
    st.erase("S_b2");  // e.g. a computed value row 2 never got
    Rows r(st);
    deleteNumberedRow(*r.s, 1, {"S_a", "S_b"});
    EXPECT_EQ(r.s->state["S_a1"], "a2");
    // Row 2 has no S_b, so row 1 must lose its own; keeping "b1" would pair it with the "a2" that
    // moved up. One step later "b3" moves into S_b2 as usual.
    EXPECT_FALSE(r.s->state.contains("S_b1"));
    EXPECT_EQ(r.s->state["S_b2"], "b3");
    EXPECT_FALSE(r.s->state.contains("S_b3"));
}

TEST(NumberedRows, DeletingARowThatIsNotThereChangesNothing) {
    // Valid rows are 1 to 3 here, so these are just below the range, negative, and just past the
    // end.
    for (long long k : {0LL, -1LL, 4LL}) {
        Rows r(threeRows());
        EXPECT_THROW(deleteNumberedRow(*r.s, k, {"S_a", "S_b"}), std::invalid_argument) << k;
        // The whole state is compared, together with the flag and the toasts, so the row number
        // has to be checked before anything is written.
        EXPECT_EQ(r.s->state, threeRows());
        EXPECT_TRUE(r.s->computed);
        EXPECT_TRUE(r.toasts.empty());
    }
}

TEST(NumberedRows, AppendingCountsFromAMissingCount) {
    Rows r(J{{"S_x", "1"}});
    EXPECT_EQ(rowCount(*r.s), 0);
    // The return value is the number of the new row, which is also the new count. A missing count
    // starts from 0, so the first call gives 1.
    EXPECT_EQ(appendNumberedRow(*r.s), 1);
    EXPECT_EQ(appendNumberedRow(*r.s), 2);
    EXPECT_EQ(r.s->state["I_总行数"], 2);
    EXPECT_FALSE(r.s->computed);  // the results no longer cover every row
    EXPECT_EQ(r.toasts, (std::vector<std::string>{"添加成功", "添加成功"}));
    // A count held as text is not read as a number, so the form counts as having no rows.
    r.s->state["I_总行数"] = "2";
    EXPECT_EQ(rowCount(*r.s), 0);
}

TEST(NumberedRows, ParsesAddAndDeleteStrictly) {
    EXPECT_EQ(parseRowAction("add", {}).kind, RowAction::kAdd);
    const RowAction d = parseRowAction("delete", {"12"});
    EXPECT_EQ(d.kind, RowAction::kDelete);
    EXPECT_EQ(d.row, 12);
    // An unknown name, or a known one in another case, comes back as kOther instead of throwing,
    // which leaves the caller free to handle it as an action of its own.
    EXPECT_EQ(parseRowAction("panel", {"1"}).kind, RowAction::kOther);
    EXPECT_EQ(parseRowAction("Add", {}).kind, RowAction::kOther);

    struct Bad {
        const char* name;
        std::vector<std::string> args;
    };
    // A known name with bad arguments does throw. "2x" and "2 " show that the whole argument must
    // be the number, and the 20-digit one does not fit a long long.
    for (const Bad& b :
         {Bad{"add", {"1"}}, Bad{"delete", {}}, Bad{"delete", {"1", "2"}}, Bad{"delete", {"x"}}, Bad{"delete", {"2x"}},
          Bad{"delete", {"2 "}}, Bad{"delete", {""}}, Bad{"delete", {"99999999999999999999"}}})
        EXPECT_THROW(parseRowAction(b.name, b.args), std::invalid_argument) << b.name << " " << b.args.size();
}

// A list of two copied entries, a derived member and a computed one.
RowList sampleList() {
    // Each entry names the form field, the row member it fills and, for 甲, the label used in
    // messages. The third entry has no form field and gets its value from a function, here the
    // typed text plus "!". The 结果 column is shown as a number with 2 places, and 丙 builds its own
    // cell.
    return RowList{
        .entries = {{"S_tmp甲", "S_甲", "甲"},
                    {"B_tmp乙", "B_乙"},
                    {"", "S_丙", "", [](const ToolSession& s) { return J(text(s.state, "S_tmp甲") + "!"); }}},
        .computed = {"S_结果"},
        .columns = {{"甲", "S_甲"},
                    {"乙", "B_乙"},
                    {"结果", "S_结果", true, 2},
                    {"丙", "S_丙", false, -1,
                     [](const ToolSession&, long long n) { return view::text("own", std::to_string(n)); }}},
        .deleteStyle = "danger",
        .emptyMessage = "请先添加甲",
        .bookBlocks = {"甲列表", "甲计算"},
    };
}

TEST(RowList, AddCopiesTheEntriesInOrderAndDerivesTheRest) {
    Rows r(J{{"I_总行数", 0}, {"S_tmp甲", " 2 "}, {"B_tmp乙", true}});
    const RowList list = sampleList();
    // True means the list recognised the action, whether or not a row was added.
    EXPECT_TRUE(rowListAction(*r.s, list, "add", {}));
    const J& st = r.s->state;
    EXPECT_EQ(st["I_总行数"], 1);
    EXPECT_EQ(st["S_甲1"], " 2 ");  // as typed, the list does not trim
    EXPECT_EQ(st["B_乙1"], true);
    EXPECT_EQ(st["S_丙1"], " 2 !");
    std::vector<std::string> keys;
    for (const auto& [k, v] : st.items()) keys.push_back(k);
    // Saved forms keep this order.
    EXPECT_EQ(keys, (std::vector<std::string>{"I_总行数", "S_tmp甲", "B_tmp乙", "S_甲1", "B_乙1", "S_丙1"}));
    EXPECT_EQ(r.toasts, std::vector<std::string>{"添加成功"});
    EXPECT_FALSE(r.s->computed);
}

TEST(RowList, ATrimmingListCopiesTheTextWithoutBlanks) {
    // U+3000 is the ideographic space; trimming has to drop it as well as the ASCII blanks around
    // 2.5.
    Rows r(J{{"S_tmp甲", "\u3000 2.5 "}, {"B_tmp乙", false}});
    RowList list = sampleList();
    list.trimmed = true;
    long long addedRow = 0;
    // The added hook receives the number of the new row. This form has no count, so that number is
    // 1.
    list.added = [&](ToolSession&, long long n) { addedRow = n; };
    rowListAction(*r.s, list, "add", {});
    EXPECT_EQ(r.s->state["S_甲1"], "2.5");
    EXPECT_EQ(r.s->state["S_tmp甲"], "\u3000 2.5 ");  // the form keeps what was typed
    EXPECT_EQ(addedRow, 1);
}

TEST(RowList, AnEntryThatFailsItsCheckAddsNothing) {
    struct Case {
        J typed;
        std::string toast;
    };
    // One case for each step of the plain check: empty, not a number, not above 0. Every message
    // starts with the entry's label 甲, and the refused add leaves the earlier results valid.
    for (const Case& c : {Case{"", "甲不能为空"}, Case{"x", "甲必须是有效数字"}, Case{"-1", "甲必须大于0"}}) {
        Rows r(J{{"I_总行数", 0}, {"S_tmp甲", c.typed}, {"B_tmp乙", true}});
        rowListAction(*r.s, sampleList(), "add", {});
        EXPECT_EQ(rowCount(*r.s), 0) << c.toast;
        EXPECT_FALSE(r.s->state.contains("S_甲1"));
        EXPECT_EQ(r.toasts, std::vector<std::string>{c.toast});
        EXPECT_TRUE(r.s->computed);
    }
    // A list's own check replaces the plain one.
    Rows r(J{{"I_总行数", 0}, {"S_tmp甲", "x"}, {"B_tmp乙", true}});
    RowList list = sampleList();
    bool asked = false;
    // The assignment yields true, so the hook records that it was asked and accepts in one
    // expression. The plain check would have refused "x".
    list.accept = [&](ToolSession&) { return asked = true; };
    rowListAction(*r.s, list, "add", {});
    EXPECT_TRUE(asked);
    EXPECT_EQ(r.s->state["S_甲1"], "x");
    list.accept = [](ToolSession&) { return false; };
    rowListAction(*r.s, list, "add", {});
    // Still the one row from the accepted add: the second hook returned false, so nothing was
    // appended.
    EXPECT_EQ(rowCount(*r.s), 1);
}

TEST(RowList, DeleteMovesTheComputedMembersWithTheirRow) {
    Rows r(J{{"I_总行数", 2},
             {"S_甲1", "1"},
             {"B_乙1", true},
             {"S_丙1", "c1"},
             {"S_结果1", "r1"},
             {"S_甲2", "2"},
             {"B_乙2", false},
             {"S_丙2", "c2"},
             {"S_结果2", "r2"}});
    EXPECT_TRUE(rowListAction(*r.s, sampleList(), "delete", {"1"}));
    const J& st = r.s->state;
    // Comparing the whole object shows that S_结果 moved along with the entries and that no key
    // ending in 2 is left. A computed member left behind would show row 1's old result beside row
    // 2's input.
    EXPECT_EQ(st, (J{{"I_总行数", 1}, {"S_甲1", "2"}, {"B_乙1", false}, {"S_丙1", "c2"}, {"S_结果1", "r2"}}));
    // Only one row remains after the deletion above, so row 2 is now out of range.
    EXPECT_THROW(rowListAction(*r.s, sampleList(), "delete", {"2"}), std::invalid_argument);
    // False tells the tool that the action is not one of the list's.
    EXPECT_FALSE(rowListAction(*r.s, sampleList(), "panel", {}));
    EXPECT_EQ(rowCount(*r.s), 1);
}

TEST(RowList, TableShowsTheColumnsAndADeleteLinkPerRow) {
    Rows r(J{{"I_总行数", 2},
             {"S_甲1", "1"},
             {"B_乙1", true},
             {"S_结果1", "0.12345"},
             {"S_甲2", "2"},
             {"B_乙2", false},
             {"S_结果2", ""}});
    const J table = rowListTable(*r.s, sampleList(), J{{"kind", "table"}, {"height", 316}});
    std::vector<std::string> keys;
    for (const auto& [k, v] : table.items()) keys.push_back(k);
    // The caller's object comes first and keeps its own members; columns and rows are appended
    // behind them.
    EXPECT_EQ(keys, (std::vector<std::string>{"kind", "height", "columns", "rows"}));
    // The fifth heading is not in the list's columns: it is added for the delete links.
    EXPECT_EQ(table["columns"], (J{"甲", "乙", "结果", "丙", "操作"}));
    ASSERT_EQ(table["rows"].size(), 2u);
    const J& first = table["rows"][0]["cells"];
    EXPECT_EQ(first[0], view::text("S_甲1", "1"));
    EXPECT_EQ(first[1], view::text("B_乙1", "是"));
    // "0.12345" is cut to the column's 2 places, while the plain text column above shows its value
    // as stored.
    EXPECT_EQ(first[2], view::text("S_结果1", "0.12"));
    EXPECT_EQ(first[3], view::text("own", "1"));
    // The action text is what rowListAction takes back as name and argument, and the style comes
    // from the list's deleteStyle.
    EXPECT_EQ(first[4], (J{{"kind", "link"}, {"text", "删除"}, {"action", "delete 1"}, {"style", "danger"}}));
    const J& second = table["rows"][1]["cells"];
    EXPECT_EQ(second[1], view::text("B_乙2", "否"));
    EXPECT_EQ(second[2], view::text("S_结果2", ""));  // not yet calculated: no 0.00
    EXPECT_EQ(second[4]["action"], "delete 2");
}

TEST(RowList, EmptyMessageBookBlocksAndEntryFields) {
    Rows none(J{{"I_总行数", 0}});
    // With no rows the list's own message is shown and the answer is false, so a calculation can
    // stop there. With rows it stays silent.
    EXPECT_FALSE(requireRows(*none.s, sampleList()));
    EXPECT_EQ(none.toasts, std::vector<std::string>{"请先添加甲"});
    // Each block name is paired with the row count, also when that is 0.
    EXPECT_EQ(rowListRepeats(*none.s, sampleList()),
              (std::vector<std::pair<std::string, int>>{{"甲列表", 0}, {"甲计算", 0}}));

    Rows three(J{{"I_总行数", 3}});
    EXPECT_TRUE(requireRows(*three.s, sampleList()));
    EXPECT_TRUE(three.toasts.empty());
    EXPECT_EQ(rowListRepeats(*three.s, sampleList()),
              (std::vector<std::pair<std::string, int>>{{"甲列表", 3}, {"甲计算", 3}}));

    // The derived entry has no form field, so it is missing here, but it does appear among the row
    // members below along with the computed one. Those are the members that have to move when a
    // row is deleted.
    EXPECT_EQ(rowEntryFields(sampleList()), (std::vector<std::string>{"S_tmp甲", "B_tmp乙"}));
    EXPECT_EQ(rowMembers(sampleList()), (std::vector<std::string>{"S_甲", "B_乙", "S_丙", "S_结果"}));
}

}  // namespace
}  // namespace aq::test
