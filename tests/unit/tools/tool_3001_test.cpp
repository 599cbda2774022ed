/*
 * Drives tool 3001 the way a user does: a test opens it in a Harness, types values with set,
 * presses the calculate button, then reads state, result, view and book. The tool turns bore,
 * filling ratio, slope and roughness into the flow and mean velocity of a drain. A later open on
 * the same Harness starts from what the last successful calculation saved in its cache, so the
 * order of set, calcButton and open matters. The table-driven tests therefore take a new Harness
 * for each case.
 */
#include <gtest/gtest.h>

#include "harness.h"

namespace aq::test {
namespace {

// Types the pipe of the worked example but does not calculate; the caller may change a value first
// and then presses the button. Half full, a 100 mm bore has A = π × 0.1² / 8 = 0.00392699 m² and a
// hydraulic radius of 0.1 / 4 = 0.025 m.
void example(ToolSession& s, const char* fill = "0.5") {
    s.set("S_管道计算内径_mm", "100");
    s.set("S_充满度", fill);
    s.set("S_坡度_千分之", "10");
    s.set("S_管渠粗糙系数", "0.009");
    s.set("I_系统类型id", "201");
}

// Opening alone must fill the form from the default material and calculate with it, as the button
// is not pressed here.
TEST(Tool3001, DefaultsFromMaterial77) {
    Harness h;
    ToolSession& s = h.open(3001);
    EXPECT_TRUE(h.toasts.empty()) << h.lastToast();
    EXPECT_EQ(s.state["I_系统类型id"], 201);
    EXPECT_EQ(s.state["I_管材id"], 77);
    EXPECT_EQ(s.state["S_管渠粗糙系数"], "0.009");
    EXPECT_EQ(s.state["S_管径符号"], "De");
    EXPECT_EQ(s.state["S_管道计算内径_mm"], "46");
    EXPECT_TRUE(s.computed);
    J materials = findCell(s.view()["params"], "I_管材id")["options"];
    EXPECT_EQ(materials.dump(), R"([[77,"PVC-U排水管"],[80,"柔性铸铁排水管"]])");
}

TEST(Tool3001, WorkedExample) {
    Harness h;
    ToolSession& s = h.open(3001);
    example(s);
    s.calcButton();
    ASSERT_TRUE(s.computed) << h.lastToast();
    // The slope of 10 ‰ enters as 0.010: v = 0.025^(2/3) × √0.010 / 0.009 ≈ 0.95 m/s, and A × v =
    // 3.73 L/s or 13.43 m³/h. Comparing the dump also pins the key order and the rounding of each
    // value.
    EXPECT_EQ(s.result.dump(),
              R"({"S_流量_ls":"3.73","S_流量_m3h":"13.43","S_流量_m3s":"0.0037","S_平均流速_ms":"0.95",)"
              R"("S_湿周_m":"0.16","S_水力半径_m":"0.025","S_过水断面面积_m2":"0.0039"})");
    EXPECT_EQ(s.state["S_速度规则"], "0.6m/s≤v≤5.0m/s");
    EXPECT_FALSE(findCell(s.view()["results"], "S_平均流速_ms")["error"].get<bool>());
    EXPECT_EQ(s.view()["description"]["text"], "0.6m/s≤v≤5.0m/s");
    std::string book = s.bookButton();
    EXPECT_EQ(book.find("<--"), std::string::npos) << book;
    EXPECT_NE(book.find("Q = A × v = 0.00392699 × 0.95 = 0.0037 m³/s"), std::string::npos) << book;
    EXPECT_NE(book.find("满足流速要求：是"), std::string::npos);
}

// The optional design flow (typed, or sent from 3002/3003) is checked against
// the capacity, 3.73 L/s at half fill; left empty, nothing is checked.
TEST(Tool3001, DesignFlowIsCheckedAgainstTheCapacity) {
    struct Case {
        const char* flow;
        const char* mark;  // "" when no check is shown
        const char* bookLine;
    };
    const Case cases[] = {
        {"", "", nullptr},
        {"3.5", "√", "设计秒流量 qp = 3.5 L/s，最大排水流量 Q = 3.73 L/s，Q ≥ qp：是"},
        {"3.8", "×", "设计秒流量 qp = 3.8 L/s，最大排水流量 Q = 3.73 L/s，Q ≥ qp：否"},
    };
    for (const auto& c : cases) {
        Harness h;
        ToolSession& s = h.open(3001);
        example(s);
        s.set("S_设计秒流量_ls", c.flow);
        s.calcButton();
        ASSERT_TRUE(s.computed) << c.flow << ": " << h.lastToast();
        const J check = findCell(s.view()["results"], "B_排水能力满足");
        const std::string book = s.bookButton();
        EXPECT_EQ(book.find("<--"), std::string::npos) << book;
        if (!*c.mark) {
            EXPECT_TRUE(check.is_null());
            EXPECT_EQ(book.find("排水能力校核"), std::string::npos) << book;
            continue;
        }
        EXPECT_EQ(check["mark"], c.mark) << c.flow;
        // The newlines on both sides make this match a whole line of the book, so extra text
        // before or after the sentence fails the test.
        EXPECT_NE(book.find(std::string("\n") + c.bookLine + "\n"), std::string::npos) << book;
    }
    Harness h;
    ToolSession& s = h.open(3001);
    example(s);
    // Only an empty flow switches the check off. A typed 0 counts as an entry and stops the
    // calculation.
    s.set("S_设计秒流量_ls", "0");
    s.calcButton();
    EXPECT_FALSE(s.computed);
    EXPECT_EQ(h.lastToast(), "设计秒流量必须大于0");
}

TEST(Tool3001, FullPipeCarriesTwiceTheHalfPipe) {
    Harness h;
    ToolSession& s = h.open(3001);
    example(s, "1");
    s.calcButton();
    ASSERT_TRUE(s.computed) << h.lastToast();
    // Filling the pipe doubles both the area and the wetted perimeter, so the hydraulic radius
    // stays 0.025 m and the velocity 0.95 m/s; only the flow doubles, from 3.73 to 7.46 L/s.
    EXPECT_EQ(s.result["S_流量_ls"], "7.46");
    EXPECT_EQ(s.result["S_平均流速_ms"], "0.95");
}

TEST(Tool3001, FillingRatioAndValidation) {
    struct Case {
        const char* key;
        const char* value;
        const char* toast;
    } cases[] = {
        {"S_充满度", "1.2", "排水管道充满度取值应大于0且小于等于1"},
        {"S_充满度", "0", "充满度必须大于0"},
        {"S_坡度_千分之", "", "坡度不能为空"},
        {"S_管渠粗糙系数", "n", "管渠粗糙系数必须是有效数字"},
        {"S_管道计算内径_mm", "0", "计算内径必须大于0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        Harness h;
        ToolSession& s = h.open(3001);
        s.set(c.key, c.value);
        s.calcButton();
        EXPECT_EQ(h.lastToast(), c.toast);
        EXPECT_FALSE(s.computed);
        // The tool had already calculated on opening, so an empty flow here proves that a failed
        // calculation clears the earlier result.
        EXPECT_EQ(s.result["S_流量_ls"], "");
    }
}

TEST(Tool3001, ListedDiameterWhenTheBoxIsOff) {
    Harness h;
    ToolSession& s = h.open(3001);
    s.set("I_管径id", "2");
    EXPECT_EQ(s.state["S_管道计算内径_mm"], "103.6");
    // With the box off, the empty bore raises no error and the calculation takes the listed size
    // 110, not the bore 103.6 that choosing the size had filled in.
    s.set("B_按内径计算", "false");
    s.set("S_管道计算内径_mm", "");
    s.calcButton();
    ASSERT_TRUE(s.computed) << h.lastToast();
    EXPECT_EQ(s.state["S_实际计算管径_mm"], "110");
}

TEST(Tool3001, SlowFlowBreaksTheRule) {
    Harness h;
    ToolSession& s = h.open(3001);
    example(s);
    s.set("S_坡度_千分之", "2");  // v ≈ 0.42 m/s
    s.calcButton();
    ASSERT_TRUE(s.computed);
    // Breaking the velocity rule is a verdict, not a failure: the calculation still counts as
    // done, and only the velocity cell and the book show it.
    EXPECT_FALSE(s.state["B_符合经济流速"].get<bool>());
    EXPECT_TRUE(findCell(s.view()["results"], "S_平均流速_ms")["error"].get<bool>());
    EXPECT_NE(s.bookButton().find("满足流速要求：否"), std::string::npos);
}

TEST(Tool3001, MaterialReactionOverwritesTypedValues) {
    Harness h;
    ToolSession& s = h.open(3001);
    s.set("S_管渠粗糙系数", "0.02");
    s.set("I_管径id", "3");
    s.set("S_管道计算内径_mm", "140");
    // The material has to come last: choosing it resets roughness, size and bore to its own
    // values, here 0.013, size 0 and 50 mm, whatever was typed before.
    s.set("I_管材id", "80");
    EXPECT_EQ(s.state["S_管渠粗糙系数"], "0.013");
    EXPECT_EQ(s.state["I_管径id"], 0);
    EXPECT_EQ(s.state["S_管道计算内径_mm"], "50");
    EXPECT_EQ(s.state["S_管径符号"], "DN");
}

TEST(Tool3001, RestartRestoresTypedValuesAndRecalculates) {
    Harness h;
    {
        ToolSession& s = h.open(3001);
        s.set("I_管径id", "2");
        s.set("S_管道计算内径_mm", "101");
        s.set("S_管渠粗糙系数", "0.01");
        s.calcButton();
        ASSERT_TRUE(s.computed);
        s.set("S_管渠粗糙系数", "0.5");
        s.set("S_充满度", "2");
        s.calcButton();  // fails: the last success stays saved
        ASSERT_FALSE(s.computed);
    }
    // Opening again on the same Harness restores the saved form, so the failed attempt with 0.5
    // and 2 leaves no trace.
    ToolSession& s = h.open(3001);
    EXPECT_EQ(s.state["S_管道计算内径_mm"], "101");
    EXPECT_EQ(s.state["S_管渠粗糙系数"], "0.01");
    EXPECT_EQ(s.state["S_充满度"], "0.5");
    EXPECT_EQ(findCell(s.view()["params"], "I_管径id")["options"][2].dump(), R"([2,"De110"])");
    EXPECT_TRUE(s.computed);
}

TEST(Tool3001, SavedMaterialThatLeftTheTable) {
    Harness h;
    // The save is planted before the first open, with a material id that the pipe table lacks. The
    // tool must still calculate from the saved bore and roughness, with no sizes to offer and an
    // empty material name.
    cacheSave(h.cache, "save_3001",
              J{{"I_系统类型id", 201},
                {"I_管材id", 99},
                {"S_管渠粗糙系数", "0.01"},
                {"I_管径id", 0},
                {"B_按内径计算", true},
                {"S_管道计算内径_mm", "100"},
                {"S_充满度", "0.5"},
                {"S_坡度_千分之", "10"},
                {"S_管径符号", "De"},
                {"S_管径_mm", "110"}});
    ToolSession& s = h.open(3001);
    EXPECT_TRUE(findCell(s.view()["params"], "I_管径id")["options"].empty());
    EXPECT_TRUE(s.computed) << h.lastToast();
    EXPECT_EQ(s.state["S_管材"], "");
}

}  // namespace
}  // namespace aq::test
