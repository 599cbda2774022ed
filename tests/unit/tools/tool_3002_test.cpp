/*
 * Checks tool 3002, which gets a drain's design flow from a building factor, a sum of fixture
 * equivalents and the largest fixture flow, then picks a horizontal pipe and a stack for it. The
 * flow is max(qmax, min(0.12 × α × √Np + qmax, 0.33 × Np)). The steps run in that order, and a
 * stop at one of the pipes leaves the earlier results shown but saves nothing. Opening already
 * calculates and saves, so tests that look for a missing save first remove the one made on
 * opening. The equivalents can be typed or summed in a panel, which also remembers whether a water
 * closet was counted.
 */
#include <gtest/gtest.h>

#include "harness.h"

namespace aq::test {
namespace {

// Puts a three-line fixture table and the book template into the Harness before opening, because
// the tool already works with its data while it opens. One equivalent is a number and not a
// string, so both forms get read.
ToolSession& open3002(Harness& h) {
    h.data["datebase_DrainageWaterFlowDL"] = nlohmann::json::parse(R"J([
      [1, "洗涤盆、污水盆(池)", "0.33", "1.00"],
      [2, "浴盆", "1.00", 4.5],
      [3, "洗脸盆", "0.25", "0.75"]])J");
    h.data["calcbook_03002"] = percentEncode(projectTemplate(3002));
    return h.open(3002);
}

void entry(ToolSession& s, const char* alpha, const char* np, const char* qmax) {
    s.set("S_建筑α值", alpha);
    s.set("S_管段当量", np);
    s.set("S_最大卫生器具排水额定流量_ls", qmax);
}

TEST(Tool3002, OpensWithDefaultsAndCalculates) {
    Harness h;
    ToolSession& s = open3002(h);
    EXPECT_TRUE(h.toasts.empty()) << h.lastToast();
    EXPECT_EQ(s.state["S_建筑α值"], "1.5");
    EXPECT_EQ(s.state["S_建筑α值hint"], "1.5");
    EXPECT_EQ(s.state["I_管材id"], 77);
    EXPECT_EQ(s.state["I_立管类型id"], 2);
    // The first worked example: 0.33 × 5.5 caps the formula value 1.92…
    ASSERT_TRUE(s.computed);
    // The formula gives 0.12 × 1.5 × √5.5 + 1.5 ≈ 1.922, above the cap of 1.815, so the cap wins;
    // it also exceeds the floor of 1.5. State keeps the full 1.815 while the result shows it
    // rounded to 1.82.
    EXPECT_EQ(s.state["S_排水额定流量累计_ls"], "1.815");
    EXPECT_EQ(s.state["S_设计秒流量初算_ls"].get<std::string>().rfind("1.92213741838", 0), 0u);
    EXPECT_EQ(s.state["S_设计秒流量_ls"], "1.815");
    EXPECT_EQ(s.result["S_设计秒流量_ls"], "1.82");
    // The flow alone needs De75 (2.38 L/s); the largest fixture, 1.5 L/s, can
    // only be a water closet, whose drains are never below De110.
    EXPECT_EQ(s.result["S_横管管径"], "De110");
    EXPECT_EQ(s.result["S_横管排水能力_ls"], "6.61");  // 103.6 mm bore, half full, 26 ‰
    EXPECT_EQ(s.result["S_立管管径"], "De110");
    EXPECT_EQ(s.result["S_立管排水能力_ls"], "4.00");
    EXPECT_EQ(s.view()["description"]["text"], "管段连接大便器，横管、立管按最小管径De110选取");
    EXPECT_EQ(s.state["S_管材"], "PVC-U排水管");
    // Opening has already saved a successful calculation, with the unrounded flow.
    EXPECT_EQ(cacheLoad(h.cache, "save_3002")["S_设计秒流量_ls"], "1.815");
}

TEST(Tool3002, WorkedExamples) {
    struct Case {
        const char *alpha, *np, *qmax;
        long long pipe;
        const char *flow, *shown, *horizontal, *stack, *stackShown;
    };
    // The first two rows give 0.12 × 2.0 × √100 + 1.5 = 3.9 L/s, far below the cap of 33, and
    // differ only in the material and so in the size names. In the last row 0.18 × √4 + 0.96 and
    // 0.33 × 4 both give 1.32.
    const Case cases[] = {
        {"2.0", "100", "1.5", 77, "3.9", "3.90", "De110", "De110", "4.00"},
        {"2.0", "100", "1.5", 80, "3.9", "3.90", "DN100", "DN100", "4.00"},
        // 0.33 × Np = 0.66 caps the formula value, but the largest fixture's
        // 2.0 L/s is the floor; a fixture of 1.2 L/s or more is a water closet.
        {"1.5", "2", "2.0", 77, "2", "2.00", "De110", "De110", "4.00"},
        // The bound equal to the formula value: the same number either way.
        {"1.5", "4", "0.96", 77, "1.32", "1.32", "De75", "De75", "2.00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.alpha) + " " + c.np + " " + c.qmax + " pipe " + std::to_string(c.pipe));
        Harness h;
        ToolSession& s = open3002(h);
        entry(s, c.alpha, c.np, c.qmax);
        s.set("I_管材id", std::to_string(c.pipe));
        s.calcButton();
        ASSERT_TRUE(s.computed) << h.lastToast();
        EXPECT_EQ(s.state["S_设计秒流量_ls"], c.flow);
        EXPECT_EQ(s.result["S_设计秒流量_ls"], c.shown);
        EXPECT_EQ(s.result["S_横管管径"], c.horizontal);
        EXPECT_EQ(s.result["S_立管管径"], c.stack);
        EXPECT_EQ(s.result["S_立管排水能力_ls"], c.stackShown);
    }
}

TEST(Tool3002, WaterClosetDrainsAreAtLeast100) {
    struct Case {
        const char *np, *qmax;
        bool panelCloset;  // the equivalents panel counted a water closet
        long long pipe;
        const char *horizontal, *stack, *note;
    };
    // Three things decide: a largest fixture of 1.2 L/s or more, a closet counted in the panel,
    // and whether the flow alone already needs the size. With 1.0 L/s the flow is 0.18 × √5.5 +
    // 1.0 ≈ 1.42, which De75 carries. With Np 100 it is 3.3 L/s, which needs De110 anyway, so the
    // note stays empty.
    const Case cases[] = {
        {"5.5", "1.5", false, 77, "De110", "De110", "管段连接大便器，横管、立管按最小管径De110选取"},
        {"5.5", "1.5", false, 80, "DN100", "DN100", "管段连接大便器，横管、立管按最小管径DN100选取"},
        {"5.5", "1.2", false, 77, "De110", "De110", "管段连接大便器，横管、立管按最小管径De110选取"},
        {"5.5", "1.0", false, 77, "De75", "De75", ""},  // a bath, 1.0 L/s: no closet
        {"5.5", "1.0", true, 77, "De110", "De110", "管段连接大便器，横管、立管按最小管径De110选取"},
        // The flow alone already needs the size: nothing was raised.
        {"100", "1.5", false, 77, "De110", "De110", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.np) + " " + c.qmax + (c.panelCloset ? " panel" : "") + " pipe " +
                     std::to_string(c.pipe));
        Harness h;
        h.data["datebase_DrainageWaterFlowDL"] = nlohmann::json::parse(R"J([
          [1, "洗涤盆、污水盆(池)", "0.33", "1.00"],
          [9, "大便器：冲洗水箱", "1.50", "4.50"]])J");
        h.data["calcbook_03002"] = percentEncode(projectTemplate(3002));
        ToolSession& s = h.open(3002);
        entry(s, "1.5", c.np, c.qmax);
        if (c.panelCloset) {
            // One sink and one closet add up to 1.00 + 4.50 = 5.50, the same equivalent as typed,
            // so the closet alone makes this case differ from the one before it.
            s.action("panel", {});
            s.action("panel-set", {"0", "FNum=1"});
            s.action("panel-set", {"1", "FNum=1"});
            s.action("panel-confirm", {});
            EXPECT_EQ(s.state["S_管段当量"], "5.50");
        }
        s.set("I_管材id", std::to_string(c.pipe));
        s.calcButton();
        ASSERT_TRUE(s.computed) << h.lastToast();
        EXPECT_EQ(s.result["S_横管管径"], c.horizontal);
        EXPECT_EQ(s.result["S_立管管径"], c.stack);
        EXPECT_EQ(s.state["S_最小管径说明"], c.note);
        EXPECT_EQ(s.view()["description"]["text"], c.note);
    }
    // The panel's closet is forgotten once the sum is typed over.
    Harness h;
    h.data["datebase_DrainageWaterFlowDL"] = nlohmann::json::parse(R"J([[9, "大便器：冲洗水箱", "1.50", "4.50"]])J");
    ToolSession& s = h.open(3002);
    entry(s, "1.5", "5.5", "1.0");
    s.action("panel", {});
    s.action("panel-set", {"0", "FNum=1"});
    s.action("panel-confirm", {});
    EXPECT_EQ(s.state["B_管段有大便器"], true);
    // Typing the equivalent drops the closet mark set by the panel. With 1.0 L/s as the largest
    // fixture nothing else points to a closet, so the pipe falls back to De75.
    s.set("S_管段当量", "5.5");
    s.calcButton();
    EXPECT_EQ(s.result["S_横管管径"], "De75");
}

TEST(Tool3002, StackTypes) {
    struct Case {
        long long type, pipe;
        const char *np, *qmax, *flow, *stack, *capacity;
    };
    // α 2.5: qp = 0.3 × √Np + qmax, below 0.33 × Np for these entries.
    const Case cases[] = {
        {1, 77, "4", "0.4", "1", "De50", "1.00"},  // at the first limit: 50 whatever the symbol
        {1, 80, "4", "0.4", "1", "DN50", "1.00"},
        {1, 77, "4", "0.41", "1.01", "De110", "4.00"},  // just above it: 110 for outside diameters
        {1, 80, "4", "0.41", "1.01", "DN100", "4.00"},
        {5, 77, "100", "7", "10", "De110", "10.00"},  // exactly the only limit
        {1, 80, "100", "3.5", "6.5", "", ""},         // above 6.4
        {19, 77, "100", "3.1", "6.1", "", ""},        // above 6
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type) + " flow " + c.flow);
        Harness h;
        ToolSession& s = open3002(h);
        h.toasts.clear();
        entry(s, "2.5", c.np, c.qmax);
        s.set("I_管材id", std::to_string(c.pipe));
        s.set("I_立管类型id", std::to_string(c.type));
        // Opening saved its own calculation. Without this removal the check below for an empty
        // save would find that one after a failed run.
        cacheRemove(h.cache, "save_3002");
        s.calcButton();
        EXPECT_EQ(s.state["S_设计秒流量_ls"], c.flow);
        EXPECT_EQ(s.result["S_立管管径"], c.stack);
        EXPECT_EQ(s.result["S_立管排水能力_ls"], c.capacity);
        if (*c.stack) {
            EXPECT_TRUE(s.computed) << h.lastToast();
            continue;
        }
        // The design flow and the horizontal pipe stay shown; nothing is saved.
        EXPECT_EQ(h.lastToast(), "立管流量过大，请分拆或更换立管形式！");
        EXPECT_FALSE(s.computed);
        // The stack is chosen last, so its failure leaves the flow and the horizontal pipe in the
        // result and only the stack fields empty.
        EXPECT_FALSE(s.result["S_设计秒流量_ls"].get<std::string>().empty());
        EXPECT_FALSE(s.result["S_横管管径"].get<std::string>().empty());
        EXPECT_TRUE(cacheLoad(h.cache, "save_3002").is_null());
    }
}

TEST(Tool3002, InputsAreChecked) {
    struct Case {
        const char *key, *value, *toast;
    };
    const Case cases[] = {
        {"S_建筑α值", "", "建筑α值不能为空"},
        {"S_管段当量", "0", "管段当量必须大于0"},
        {"S_最大卫生器具排水额定流量_ls", "-1", "最大器具流量必须大于0"},
        {"S_坡度_千分之", "x", "横管坡度必须是有效数字"},
        {"S_充满度", "0", "充满度必须大于0"},
        {"S_充满度", "1.01", "排水管道充满度取值应大于0且小于等于1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        Harness h;
        ToolSession& s = open3002(h);
        s.set(c.key, c.value);
        s.calcButton();
        EXPECT_EQ(h.lastToast(), c.toast);
        EXPECT_FALSE(s.computed);
        // Slope and filling ratio are checked before any result is shown: even with only one of
        // these wrong the design flow stays empty.
        EXPECT_EQ(s.result["S_设计秒流量_ls"], "");
    }
    Harness h;
    ToolSession& s = open3002(h);
    s.set("S_充满度", " 1 ");  // blanks go as typed; a full pipe is allowed
    EXPECT_EQ(s.state["S_充满度"], "1");
    s.calcButton();
    EXPECT_TRUE(s.computed) << h.lastToast();
}

TEST(Tool3002, NoDiameterCarriesTheFlow) {
    Harness h;
    ToolSession& s = open3002(h);
    cacheRemove(h.cache, "save_3002");
    // 0.12 × 2.5 × √10000 + 2 = 32 L/s, well under the cap of 3300. The stop comes at the
    // horizontal pipe, so the stack is not chosen either.
    entry(s, "2.5", "10000", "2");  // 32 L/s: beyond De160 half full
    s.calcButton();
    EXPECT_EQ(h.lastToast(), "请选择有更大管径的管材");
    EXPECT_EQ(s.result["S_设计秒流量_ls"], "32.00");
    EXPECT_EQ(s.result["S_横管管径"], "");
    EXPECT_EQ(s.result["S_立管管径"], "");
    EXPECT_FALSE(s.computed);
    EXPECT_TRUE(cacheLoad(h.cache, "save_3002").is_null());
}

TEST(Tool3002, BuildingUseSetsAlphaAndHint) {
    Harness h;
    ToolSession& s = open3002(h);
    s.set("S_建筑α值", "2.3");
    // Choosing a use overwrites the typed 2.3 with the lower end of its range and puts the whole
    // range into the hint. A value of one's own must therefore be typed after the use, as is done
    // further down.
    s.set("I_建筑物用途id", "2");
    EXPECT_EQ(s.state["S_建筑α值"], "2.0");
    EXPECT_EQ(s.state["S_建筑α值hint"], "2.0~2.5");
    EXPECT_EQ(findCell(s.view()["params"], "S_建筑α值")["placeholder"], "2.0~2.5");
    const J radio = findCell(s.view()["params"], "I_建筑物用途id");
    EXPECT_EQ(radio["kind"], "radio");
    EXPECT_EQ(radio["value"], 2);
    ASSERT_EQ(radio["options"].size(), 2u);
    s.set("S_建筑α值", "2.3");
    s.calcButton();
    ASSERT_TRUE(s.computed);

    // A restored form keeps its own α.
    ToolSession& again = h.open(3002);
    EXPECT_EQ(again.state["S_建筑α值"], "2.3");
    EXPECT_EQ(again.state["I_建筑物用途id"], 2);
    EXPECT_TRUE(again.computed);
}

TEST(Tool3002, EquivalentsPanel) {
    Harness h;
    ToolSession& s = open3002(h);
    s.action("panel", {});
    J panel = s.view()["panel"];
    EXPECT_EQ(panel["title"], "当量统计");
    EXPECT_EQ(panel["columns"], (J{"排水配件名称", "当量", "数量"}));
    ASSERT_EQ(panel["rows"].size(), 3u);
    EXPECT_EQ(panel["rows"][1]["cells"][1]["value"], "4.50");  // two decimals, from a number too
    EXPECT_EQ(panel["fields"].size(), 1u);                     // no hot/cold switch here
    // The table has three fixtures, rows 0 to 2, so row 3 is rejected with an exception and not
    // with a toast.
    EXPECT_THROW(s.action("panel-set", {"3", "FNum=1"}), std::invalid_argument);

    // Confirming before a count is entered closes the panel and leaves the equivalent as it was,
    // at 5.5.
    s.action("panel-confirm", {});
    EXPECT_EQ(s.state["S_管段当量"], "5.5");
    EXPECT_FALSE(s.view().contains("panel"));

    s.action("panel", {});
    // An empty count is an error, not a 0: the toast names the fixture and the panel stays open so
    // that it can be corrected.
    s.action("panel-set", {"0", "FNum="});
    s.action("panel-confirm", {});
    EXPECT_EQ(h.lastToast(), "\"洗涤盆、污水盆(池)\"数量不能为空");
    EXPECT_TRUE(s.view().contains("panel"));
    s.action("panel-set", {"0", "FNum=0"});
    s.action("panel-set", {"1", "FNum=2"});
    s.action("panel-set", {"2", "FNum=1"});
    // The number of like segments multiplies the whole sum, not a single row.
    s.action("panel-segments", {"3"});
    s.action("panel-confirm", {});
    EXPECT_EQ(s.state["S_管段当量"], "29.25");  // (2 × 4.50 + 1 × 0.75) × 3
    EXPECT_FALSE(s.view().contains("panel"));
    // No calculation was started; the counts stay for the next visit.
    EXPECT_EQ(s.state["S_设计秒流量_ls"], "1.815");
    s.action("panel", {});
    EXPECT_EQ(s.view()["panel"]["rows"][1]["cells"][2]["value"], "2");
    s.action("panel-clear", {});
    const J cleared = s.view();
    for (const auto& r : cleared["panel"]["rows"]) EXPECT_EQ(r["cells"][2]["value"], "0");
}

TEST(Tool3002, BookAndMissingData) {
    {
        Harness h;
        ToolSession& s = open3002(h);
        // Stack type 5 offers De110 as its only size, so the closet minimum raises just the
        // horizontal pipe. That is why the paragraph expected below names the horizontal pipe
        // alone as raised, unlike the description with the default stack type.
        s.set("I_立管类型id", "5");
        s.calcButton();
        const std::string book = s.bookButton();
        EXPECT_EQ(book.find("<--"), std::string::npos) << book;
        EXPECT_NE(book.find("qp = 0.12 × 1.5 × √5.5 + 1.5 = 1.92 L/s"), std::string::npos) << book;
        EXPECT_NE(book.find("Qsum = 0.33 × Np = 0.33 × 5.5 = 1.82 L/s"), std::string::npos) << book;
        EXPECT_NE(book.find("立管类型：专用通气管DN100+结合通气管每层连接"), std::string::npos) << book;
        EXPECT_NE(book.find("立管管径 De110，最大设计排水能力 10.00 L/s"), std::string::npos) << book;
        EXPECT_NE(book.find("横管管径 De110，排水能力 6.61 L/s"), std::string::npos) << book;
        // The book derives its other units from the unrounded flow: 1.815 × 3.6 = 6.534, shown as
        // 6.53 m³/h. From the rounded 1.82 it would be 6.55.
        EXPECT_NE(book.find("qp = max(qmax, min(qp, Qsum)) = 1.82 L/s = 6.53 m³/h = 0.0018 m³/s"), std::string::npos)
            << book;
        EXPECT_NE(book.find("\n管段连接大便器，横管按最小管径De110选取，横管 De110、立管 De110。\n"), std::string::npos)
            << book;
    }
    {
        // Without a water closet the book has no such paragraph.
        Harness h;
        ToolSession& s = open3002(h);
        entry(s, "1.5", "5.5", "1.0");
        s.calcButton();
        ASSERT_TRUE(s.computed) << h.lastToast();
        const std::string book = s.bookButton();
        EXPECT_EQ(book.find("大便器排水管最小管径"), std::string::npos) << book;
        EXPECT_EQ(book.find("<--"), std::string::npos) << book;
    }
    {
        // The tool is opened directly here, since open3002 would put the fixture table and the
        // book template back.
        Harness h;
        h.data.erase("datebase_pipe");
        h.data.erase("datebase_DrainageWaterFlowDL");
        h.data["calcbook_03002"] = "";
        ToolSession& s = h.open(3002);
        EXPECT_EQ(h.titles(),
                  (std::vector<std::string>{"出错：获取管道数据失败！", "出错：获取管道数据失败！",
                                            "出错：获取计算书数据失败！", "出错：所选管材已不在管道数据中"}));
        EXPECT_FALSE(s.computed);
        // The design flow needs no pipe table, so it is still worked out and shown; the
        // calculation as a whole does not count as done.
        EXPECT_EQ(s.result["S_设计秒流量_ls"], "1.82");
        s.bookButton();
        EXPECT_EQ(h.lastToast(), "获取计算书失败，请刷新重试！");
    }
}

}  // namespace
}  // namespace aq::test
