/*
 * Exercises a tool that sizes a hanging rainwater pipe and its stack for a given flow, using the
 * project's own size tables. Choosing a material overwrites class, slope and roughness, and the
 * calculation then takes whatever stands in the form, so a test that wants its own slope or
 * roughness has to set it after the material. Limits on velocity and slope only mark the result,
 * while a flow too large for the stack ends the run.
 */
#include <gtest/gtest.h>

#include "harness.h"

namespace aq::test {
namespace {

nlohmann::json referenceRows(const char* name) {
    return nlohmann::json::parse(
        readFile(std::filesystem::path(AQ_TEST_DATA_DIR) / "reference" / (std::string(name) + ".json")));
}

// The project's pipe and stack tables: the sizes the rules are about.
struct Harness4002 : Harness {
    Harness4002() {
        data["datebase_pipe"] = referenceRows("pipe");
        data["datebase_RainStackFlow"] = referenceRows("RainStackFlow");
        data["calcbook_04002"] = percentEncode(projectTemplate(4002));
    }
};

TEST(Tool4002, FieldChecks) {
    struct Case {
        const char* key;
        // JSON rather than text, so that a case can carry the numeric id 9999 beside the typed
        // strings.
        nlohmann::ordered_json value;
        const char* toast;
    } cases[] = {
        {"S_设计雨水流量_ls", "", "设计雨水流量不能为空"},
        {"S_设计雨水流量_ls", "-2", "设计雨水流量必须大于0"},
        {"S_管渠粗糙系数", "0", "管渠粗糙系数必须大于0"},
        {"S_悬吊管坡度_千分之", "x", "悬吊管坡度必须是有效数字"},
        {"S_悬吊管充满度", "0", "悬吊管充满度必须大于0"},
        {"S_悬吊管充满度", "1.2", "排水管道充满度取值应大于0且小于等于1"},
        {"I_管材id", 9999, "请选择悬吊管管材"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value.dump());
        Harness4002 h;
        ToolSession& s = h.open(4002);
        ASSERT_TRUE(s.computed) << h.lastToast();
        s.set(c.key, c.value);
        h.toasts.clear();
        s.calcButton();
        EXPECT_EQ(h.titles(), std::vector<std::string>{c.toast});
        EXPECT_FALSE(s.computed);
        EXPECT_EQ(s.result["S_悬吊管管径"], "");
        EXPECT_EQ(s.view()["description"]["text"], "");
    }
}

TEST(Tool4002, MaterialSetsClassSlopeAndRoughness) {
    Harness4002 h;
    ToolSession& s = h.open(4002);
    EXPECT_EQ(s.state["I_管材id"], 77);
    EXPECT_EQ(s.state["S_管材类别"], "塑料管");
    EXPECT_EQ(findCell(s.view()["params"], "S_悬吊管坡度_千分之")["placeholder"], "不小于5");

    // Both typed values differ from what material 79 brings, 10 and 0.013, so the checks below
    // pass only if the choice overwrites them.
    s.set("S_悬吊管坡度_千分之", "7");
    s.set("S_管渠粗糙系数", "0.011");
    s.set("I_管材id", 79);
    EXPECT_EQ(s.state["S_管径符号"], "DN");
    EXPECT_EQ(s.state["S_管材类别"], "铸铁管、钢管");
    EXPECT_EQ(s.state["S_最小坡度_千分之"], "10");
    EXPECT_EQ(s.state["S_悬吊管坡度_千分之"], "10");
    EXPECT_EQ(s.state["S_管渠粗糙系数"], "0.013");
    EXPECT_EQ(findCell(s.view()["params"], "S_悬吊管坡度_千分之")["placeholder"], "不小于10");

    s.set("I_管材id", 77);
    // The way back gives the least slope of the plastic class, not the 7 typed earlier: an
    // overwritten value is not remembered.
    EXPECT_EQ(s.state["S_悬吊管坡度_千分之"], "5");
    EXPECT_EQ(s.state["S_管材类别"], "塑料管");
}

TEST(Tool4002, TypedRoughnessGovernsThePick) {
    Harness4002 h;
    ToolSession& s = h.open(4002);
    ASSERT_EQ(s.state["S_悬吊管管径_mm"], "160");
    // De160 carries 15.75 L/s at n 0.009, about 7.1 at 0.02.
    s.set("S_管渠粗糙系数", "0.02");
    // The form opens with 12 L/s, which lies between the two capacities, so De160 no longer
    // suffices and the next size has to be taken.
    s.calcButton();
    ASSERT_TRUE(s.computed) << h.lastToast();
    EXPECT_EQ(s.state["S_悬吊管管径_mm"], "200");
    EXPECT_EQ(s.result["S_立管管径"], "De200");
}

TEST(Tool4002, SlowVelocityIsShownNotRefused) {
    Harness4002 h;
    ToolSession& s = h.open(4002);
    EXPECT_FALSE(findCell(s.view()["results"], "S_悬吊管流速_ms")["error"].get<bool>());
    // A flow of 3 L/s at 3‰ breaks two limits at once; both remarks end up in one description,
    // joined by a full-width semicolon.
    s.set("S_设计雨水流量_ls", "3");
    s.set("S_悬吊管坡度_千分之", "3");
    s.calcButton();
    ASSERT_TRUE(s.computed) << h.lastToast();
    const J v = s.view();
    EXPECT_TRUE(findCell(v["results"], "S_悬吊管流速_ms")["error"].get<bool>());
    EXPECT_EQ(v["description"]["text"], "悬吊管流速不满足0.75m/s≤v≤5.0m/s；悬吊管坡度小于最小设计坡度5‰");
}

TEST(Tool4002, NoPipeTable) {
    Harness4002 h;
    h.data.erase("datebase_pipe");
    ToolSession& s = h.open(4002);
    // The second toast follows from the first: with no material row to bring a roughness, the
    // calculation made on opening stops at that empty field.
    EXPECT_EQ(h.titles(), (std::vector<std::string>{"出错：获取管道数据失败！", "管渠粗糙系数不能为空"}));
    EXPECT_TRUE(findCell(s.view()["params"], "I_管材id")["options"].empty());
    EXPECT_FALSE(s.computed);
}

TEST(Tool4002, StackStopLeavesNoBookAndNoSave) {
    Harness4002 h;
    {
        ToolSession& s = h.open(4002);
        ASSERT_TRUE(s.computed);
        s.set("S_设计雨水流量_ls", "180");
        s.set("I_管材id", 79);
        // Set after the material, since choosing 79 puts the slope back to 10.
        s.set("S_悬吊管坡度_千分之", "40");
        s.calcButton();
        EXPECT_EQ(h.lastToast(), "立管流量过大，请增设立管或分设汇水区域！");
        // The pipe is sized before the stack is checked, so its result stays even though the run
        // stops and no book can be made.
        EXPECT_EQ(s.result["S_悬吊管管径"], "DN300");
        EXPECT_EQ(s.bookButton(), "");
        EXPECT_EQ(h.lastToast(), "请先完成计算！");
    }
    ToolSession& s = h.open(4002);
    // The stopped run must not have been saved: reopening shows the values of the earlier,
    // completed calculation instead of 180 and 79.
    EXPECT_EQ(s.state["S_设计雨水流量_ls"], "12");
    EXPECT_EQ(s.state["I_管材id"], 77);
}

}  // namespace
}  // namespace aq::test
