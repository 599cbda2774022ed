/*
 * Covers tool 1003, which adds up the equivalent lengths of a list of pipe fittings. Members
 * ending in _tmp form the entry row, where choosing a type, connection or diameter looks up a
 * length. The "add" action appends that entry to the numbered rows, "delete" removes a row and
 * renumbers the rest, and calcButton sums length × count. Adding and deleting leave the total
 * alone, and the list is saved only by a calculation.
 */
#include <gtest/gtest.h>

#include "harness.h"

namespace aq::test {
namespace {

// The project's equivalent-length table: row 2 is 12.7 mm (elbow 0.6 m), row 5
// 31.8 mm (elbow 1.2 m), row 6 38.1 mm (elbow 1.5 m).
ToolSession& openWithFittings(Harness& h) {
    // Both entries are assigned, not appended, so calling this twice on one harness is harmless;
    // the restart test relies on that. AQ_TEST_DATA_DIR has to be defined by the build.
    h.data["datebase_PipeLengthConvert"] = nlohmann::json::parse(
        readFile(std::filesystem::path(AQ_TEST_DATA_DIR) / "reference" / "PipeLengthConvert.json"));
    h.data["calcbook_01003"] = percentEncode(projectTemplate(1003));
    return h.open(1003);
}

// The order matters: choosing the diameter replaces the length with the looked-up one, so a typed
// length has to follow it. Without a length argument the looked-up value is listed.
void addFitting(ToolSession& s, const char* row, const char* count, const char* length = nullptr) {
    s.set("I_管径id_tmp", row);
    if (length) s.set("S_折算管长_m_tmp", length);
    s.set("S_管件数量_tmp", count);
    s.action("add", {});
}

// Joins the four cells of a row. The last is the action string, such as "delete 2", so a
// comparison also checks that each button points at its own row.
std::vector<std::string> shownFittingRows(const ToolSession& s) {
    std::vector<std::string> out;
    const J v = s.view();
    for (const auto& r : v["tables"][0]["rows"]) {
        const auto& c = r["cells"];
        out.push_back(c[0]["text"].get<std::string>() + " " + c[1]["text"].get<std::string>() + " " +
                      c[2]["text"].get<std::string>() + " " + c[3]["action"].get<std::string>());
    }
    return out;
}

TEST(Tool1003, OpensWithDefaultsLooksUpAndDoesNotCalculate) {
    Harness h;
    ToolSession& s = openWithFittings(h);
    EXPECT_TRUE(h.toasts.empty()) << h.lastToast();
    EXPECT_EQ(s.state["I_管件id_tmp"], 1);
    EXPECT_EQ(s.state["I_连接id_tmp"], 1);
    EXPECT_EQ(s.state["I_管径id_tmp"], 1);
    EXPECT_EQ(s.state["S_折算管长_m_tmp"], "0.3");
    EXPECT_EQ(s.state["S_管件数量_tmp"], "100");
    // The row count does not exist until a first fitting has been added.
    EXPECT_FALSE(s.state.contains("I_总行数"));
    EXPECT_FALSE(s.computed);
    const J options = findCell(s.view()["params"], "I_管径id_tmp")["options"];
    EXPECT_EQ(options.size(), 12u);
    // Comparing the dumped text also fixes the types: the row number is a number and the diameter
    // a string.
    EXPECT_EQ(options[1].dump(), R"([2,"12.7"])");
}

// The first two cases differ only in the connection, 1.5 against 0.75, so a lookup that ignored it
// would fail. Only the length after the last of the three choices is checked.
TEST(Tool1003, LookupByTypeConnectionAndDiameter) {
    struct Case {
        const char* type;
        const char* connection;
        const char* row;
        const char* length;
    } cases[] = {
        {"1", "1", "6", "1.5"},    {"1", "2", "6", "0.75"}, {"6", "1", "12", "50.2"},
        {"7", "2", "12", "12.15"}, {"4", "1", "3", "0.2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + "/" + c.connection + "/" + c.row);
        Harness h;
        ToolSession& s = openWithFittings(h);
        s.set("S_折算管长_m_tmp", "9");  // a typed length is replaced by the lookup
        s.set("I_管件id_tmp", c.type);
        s.set("I_连接id_tmp", c.connection);
        s.set("I_管径id_tmp", c.row);
        EXPECT_EQ(s.state["S_折算管长_m_tmp"], c.length);
    }
}

TEST(Tool1003, TotalOfTheListedFittings) {
    Harness h;
    ToolSession& s = openWithFittings(h);
    addFitting(s, "2", "3");
    addFitting(s, "5", "2");
    EXPECT_EQ(h.titles(), (std::vector<std::string>{"添加成功", "添加成功"}));
    EXPECT_EQ(shownFittingRows(s), (std::vector<std::string>{"90°标准弯头(12.7)无凹口螺纹 0.6 3 delete 1",
                                                             "90°标准弯头(31.8)无凹口螺纹 1.2 2 delete 2"}));
    EXPECT_FALSE(s.computed);
    // The result key is already there before the first calculation, with an empty text.
    EXPECT_EQ(s.result["S_总折算管长_m"], "");
    s.calcButton();
    ASSERT_TRUE(s.computed) << h.lastToast();
    // 0.6 × 3 + 1.2 × 2 = 4.2. The state keeps the plain sum, while the result and the view pad it
    // to the chosen number of decimals.
    EXPECT_EQ(s.state["S_总折算管长_m"], "4.2");
    EXPECT_EQ(findCell(s.view()["results"], "S_总折算管长_m")["text"], "4.20");
    // The new number of decimals must reach the result without another press of the button.
    h.option([](Options& o) { o.decimalPlaces = 3; });
    EXPECT_EQ(s.result["S_总折算管长_m"], "4.200");

    const std::string book = s.bookButton();
    EXPECT_EQ(book.find("<--"), std::string::npos) << book;
    EXPECT_NE(book.find("2  90°标准弯头  无凹口螺纹  31.8  1.2  2"), std::string::npos) << book;
    EXPECT_NE(book.find("L = 0.6×3+1.2×2 = 4.200 m"), std::string::npos) << book;
}

TEST(Tool1003, CalculateWithoutFittings) {
    Harness h;
    ToolSession& s = openWithFittings(h);
    s.calcButton();
    EXPECT_EQ(h.lastToast(), "请先添加管件");
    EXPECT_FALSE(s.computed);
    // An option change does nothing while the list is empty.
    h.toasts.clear();
    h.option([](Options& o) { o.decimalPlaces = 3; });
    EXPECT_TRUE(h.toasts.empty());
}

// With both fields empty the message names the length, which shows that it is checked before the
// count. A refused entry must not create the row count either.
TEST(Tool1003, AddingValidatesLengthThenCount) {
    struct Case {
        const char* length;
        const char* count;
        const char* toast;
    } cases[] = {
        {"0.6", "", "数量不能为空"},
        {"0", "3", "折算管长必须大于0"},
        {"", "", "折算管长不能为空"},
        {"0.6", "-1", "数量必须大于0"},
    };
    for (const auto& c : cases) {
        Harness h;
        ToolSession& s = openWithFittings(h);
        // The length is set directly and no diameter is chosen afterwards, since a lookup would
        // replace the bad value under test.
        s.set("S_折算管长_m_tmp", c.length);
        s.set("S_管件数量_tmp", c.count);
        s.action("add", {});
        EXPECT_EQ(h.lastToast(), c.toast);
        EXPECT_FALSE(s.state.contains("I_总行数"));
    }
}

TEST(Tool1003, DeletingRenumbersAndWaitsForTheNextCalculation) {
    Harness h;
    ToolSession& s = openWithFittings(h);
    addFitting(s, "2", "3");
    addFitting(s, "5", "2");
    addFitting(s, "6", "1");
    s.calcButton();
    // 0.6 × 3 + 1.2 × 2 + 1.5 × 1 = 5.7. Without the middle row it is 1.8 + 1.5 = 3.3, the total
    // expected once the book has been made.
    ASSERT_EQ(s.result["S_总折算管长_m"], "5.70");
    s.action("delete", {"2"});
    EXPECT_EQ(h.lastToast(), "删除成功");
    EXPECT_EQ(s.state["I_总行数"], 2);
    EXPECT_EQ(shownFittingRows(s), (std::vector<std::string>{"90°标准弯头(12.7)无凹口螺纹 0.6 3 delete 1",
                                                             "90°标准弯头(38.1)无凹口螺纹 1.5 1 delete 2"}));
    EXPECT_FALSE(s.state.contains("S_管件3"));
    EXPECT_FALSE(s.state.contains("S_管件数量3"));
    // The old total stays, marked out of date; the book calculates anew first.
    EXPECT_EQ(s.result["S_总折算管长_m"], "5.70");
    EXPECT_EQ(s.view()["stale"], true);
    // This call has to come before the two checks below it, because making the book is what renews
    // the total and clears the stale mark.
    EXPECT_NE(s.bookButton().find("L = 3.30 m"), std::string::npos) << s.bookText;
    EXPECT_EQ(s.result["S_总折算管长_m"], "3.30");
    EXPECT_EQ(s.view()["stale"], false);
    // Two rows are left, so 3 is out of range. A bad row number is an exception and not a toast,
    // as no button in the table could send it.
    EXPECT_THROW(s.action("delete", {"3"}), std::invalid_argument);
    EXPECT_THROW(s.action("delete", {"x"}), std::invalid_argument);
}

TEST(Tool1003, TheListSurvivesARestartOnlyAfterACalculation) {
    Harness h;
    {
        ToolSession& s = openWithFittings(h);
        addFitting(s, "2", "3");
        s.calcButton();
        addFitting(s, "5", "2");  // not calculated: not saved
    }
    // The same harness is opened again, so its cache carries over. The second fitting had changed
    // the entry row to diameter 5 and added row 2 after the save, and neither may come back.
    ToolSession& s = openWithFittings(h);
    EXPECT_EQ(s.state["I_总行数"], 1);
    EXPECT_FALSE(s.state.contains("S_管件2"));
    EXPECT_TRUE(s.computed);
    EXPECT_EQ(s.result["S_总折算管长_m"], "1.80");
    // The entry row comes back as it was saved, not looked up again.
    EXPECT_EQ(s.state["I_管径id_tmp"], 2);
    EXPECT_EQ(s.state["S_折算管长_m_tmp"], "0.6");
}

TEST(Tool1003, WithoutTheTable) {
    Harness h;
    h.data["calcbook_01003"] = percentEncode(projectTemplate(1003));
    ToolSession& s = h.open(1003);
    EXPECT_EQ(h.titles(), std::vector<std::string>{"出错：获取折算补偿长度表错误！"});
    EXPECT_TRUE(findCell(s.view()["params"], "I_管径id_tmp")["options"].empty());
    // With no table the lookup leaves the length empty instead of a default, so it has to be
    // typed.
    EXPECT_EQ(s.state["S_折算管长_m_tmp"], "");
    // A typed length still lists; the diameter text is then empty.
    addFitting(s, "1", "2", "0.5");
    s.calcButton();
    // 0.5 × 2 = 1.00, worked out from the typed length alone.
    EXPECT_EQ(s.result["S_总折算管长_m"], "1.00");
}

}  // namespace
}  // namespace aq::test
