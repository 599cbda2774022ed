#include <gtest/gtest.h>

#include "store/cache.h"
#include "store/local_store.h"
#include "tools/numbered_rows.h"
#include "tools/tool.h"

namespace aq::test {
namespace {

using J = nlohmann::ordered_json;

// A bare session: only the form state, the toasts and `computed` matter here.
struct Rows {
    LocalStore store{":memory:"};
    Cache cache{store, {}, {}};
    ToolDef def;
    std::vector<std::string> toasts;
    std::unique_ptr<ToolSession> s;

    explicit Rows(J state) {
        def.initialState = [state] { return state; };
        def.initialResult = [] { return J::object(); };
        s = std::make_unique<ToolSession>(def, cache, nullptr,
                                          [this](const std::string& name, const nlohmann::json& p) {
                                              if (name == "toast") toasts.push_back(p["title"].get<std::string>());
                                          });
        s->computed = true;
    }
};

J threeRows() {
    return J{{"I_总行数", 3}, {"S_a1", "a1"}, {"S_b1", "b1"}, {"S_a2", "a2"},
             {"S_b2", "b2"},  {"S_a3", "a3"}, {"S_b3", "b3"}, {"S_其他", "x"}};
}

TEST(NumberedRows, DeletingAnyRowMovesTheLaterOnesUp) {
    struct Case {
        long long k;
        std::vector<std::string> a, b;
    };
    for (const Case& c : {Case{1, {"a2", "a3"}, {"b2", "b3"}}, Case{2, {"a1", "a3"}, {"b1", "b3"}},
                          Case{3, {"a1", "a2"}, {"b1", "b2"}}}) {
        Rows r(threeRows());
        deleteNumberedRow(*r.s, c.k, {"S_a", "S_b"});
        const J& st = r.s->state;
        EXPECT_EQ(st["I_总行数"], 2) << c.k;
        EXPECT_EQ(rowCount(*r.s), 2);
        for (long long n = 1; n <= 2; ++n) {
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
    EXPECT_FALSE(r.s->state.contains("S_b1"));
    EXPECT_EQ(r.s->state["S_b2"], "b3");
    EXPECT_FALSE(r.s->state.contains("S_b3"));
}

TEST(NumberedRows, DeletingARowThatIsNotThereChangesNothing) {
    for (long long k : {0LL, -1LL, 4LL}) {
        Rows r(threeRows());
        EXPECT_THROW(deleteNumberedRow(*r.s, k, {"S_a", "S_b"}), std::invalid_argument) << k;
        EXPECT_EQ(r.s->state, threeRows());
        EXPECT_TRUE(r.s->computed);
        EXPECT_TRUE(r.toasts.empty());
    }
}

TEST(NumberedRows, AppendingCountsFromAMissingCount) {
    Rows r(J{{"S_x", "1"}});
    EXPECT_EQ(rowCount(*r.s), 0);
    EXPECT_EQ(appendNumberedRow(*r.s), 1);
    EXPECT_EQ(appendNumberedRow(*r.s), 2);
    EXPECT_EQ(r.s->state["I_总行数"], 2);
    EXPECT_FALSE(r.s->computed);  // the results no longer cover every row
    EXPECT_EQ(r.toasts, (std::vector<std::string>{"添加成功", "添加成功"}));
    r.s->state["I_总行数"] = "2";
    EXPECT_EQ(rowCount(*r.s), 0);
}

TEST(NumberedRows, ParsesAddAndDeleteStrictly) {
    EXPECT_EQ(parseRowAction("add", {}).kind, RowAction::kAdd);
    const RowAction d = parseRowAction("delete", {"12"});
    EXPECT_EQ(d.kind, RowAction::kDelete);
    EXPECT_EQ(d.row, 12);
    EXPECT_EQ(parseRowAction("panel", {"1"}).kind, RowAction::kOther);
    EXPECT_EQ(parseRowAction("Add", {}).kind, RowAction::kOther);

    struct Bad {
        const char* name;
        std::vector<std::string> args;
    };
    for (const Bad& b :
         {Bad{"add", {"1"}}, Bad{"delete", {}}, Bad{"delete", {"1", "2"}}, Bad{"delete", {"x"}}, Bad{"delete", {"2x"}},
          Bad{"delete", {"2 "}}, Bad{"delete", {""}}, Bad{"delete", {"99999999999999999999"}}})
        EXPECT_THROW(parseRowAction(b.name, b.args), std::invalid_argument) << b.name << " " << b.args.size();
}

}  // namespace
}  // namespace aq::test
