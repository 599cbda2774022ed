/*
 * Follows tool 1001, the pressure loss of a single pipe, from its defaults through typed input,
 * calculation and saved form to the finished book. Choosing a material or a size fills other
 * fields of the form, so the order of the set calls matters. Each calculation reads the state,
 * writes the results and the flow speed rule flag, and the view turns these into cells. The
 * Harness lets a test replace the pipe table or plant a saved form before opening.
 */
#include <gtest/gtest.h>

#include "harness.h"

namespace aq::test {
namespace {

// The worked example: stainless DN100 (position 8), inner diameter 100 mm.
void workedExample(ToolSession& s) {
    // Keep this order: the material resets the size and the inner diameter, and the size then
    // overwrites the inner diameter with the table's bore. Setting 100 any earlier would lose it.
    s.set("I_管材id", "2");
    s.set("I_管径id", "8");
    s.set("S_管道计算内径_mm", "100");
    s.set("S_流量_tmp", "10");
    s.set("S_流量单位id", "L/s");
    s.set("S_管长_m", "100");
    s.set("S_局部水损_百分之", "30");
    s.calcButton();
}

TEST(Tool1001, OpensWithDefaultsAndCalculatesOnce) {
    Harness h;
    ToolSession& s = h.open(1001);
    EXPECT_EQ(h.requests, 1);
    EXPECT_TRUE(h.toasts.empty()) << h.lastToast();
    EXPECT_EQ(s.state["I_系统类型id"], 101);
    EXPECT_EQ(s.state["I_管材id"], 1);
    EXPECT_EQ(s.state["S_海澄威廉系数"], "100");
    EXPECT_EQ(s.state["S_流量_tmp"], "10");
    EXPECT_TRUE(s.computed);
    // The first size that carries 10 L/s within the rule: DN80 (80.5 mm) would
    // run at 1.96 m/s, DN100 (106 mm) runs at 1.13.
    EXPECT_EQ(s.state["I_管径id"], 8);
    EXPECT_EQ(s.state["S_管径_mm"], "100");
    EXPECT_EQ(s.state["S_管道计算内径_mm"], "106");
    EXPECT_EQ(s.result["S_平均流速_ms"], "1.13");
    EXPECT_TRUE(s.state["B_符合经济流速"].get<bool>());
    // The error mark is the reverse of the rule flag in the state.
    EXPECT_FALSE(findCell(s.view()["results"], "S_平均流速_ms")["error"].get<bool>());
}

TEST(Tool1001, DefaultDiameterFallsBackToTheFirstWhenNoneCarriesTheFlow) {
    Harness h;
    // The largest bore of the only supply material is far too small for 10 L/s.
    h.data["datebase_pipe"] =
        nlohmann::json::parse(R"J([[1, "镀锌钢管", "", "DN", "", "15|20", "15.8|21.3", "", "", 100, "", "", 0.012]])J");
    ToolSession& s = h.open(1001);
    // Even the larger bore of 21.3 mm would run at about 28 m/s, so no size passes and the
    // selection falls back to position 0, DN15.
    EXPECT_EQ(s.state["I_管径id"], 0);
    EXPECT_EQ(s.state["S_管径_mm"], "15");
    EXPECT_TRUE(s.computed);
    // 10 L/s through DN15 breaks the rule and is shown in the error style.
    EXPECT_FALSE(s.state["B_符合经济流速"].get<bool>());
    EXPECT_TRUE(findCell(s.view()["results"], "S_平均流速_ms")["error"].get<bool>());
    EXPECT_FALSE(findCell(s.view()["params"], "S_流量_tmp").contains("hint"));
    // A failed calculation empties the field: nothing is left to mark as wrong.
    s.set("S_流量_tmp", "");
    s.calcButton();
    EXPECT_EQ(h.lastToast(), "流量不能为空");
    EXPECT_EQ(findCell(s.view()["results"], "S_平均流速_ms")["text"], "");
    EXPECT_FALSE(findCell(s.view()["results"], "S_平均流速_ms")["error"].get<bool>());
}

struct UnitCase {
    const char* unit;
    const char* gradient;
    const char* along;
    const char* local;
    const char* total;
    const char* gradientUnit;
};

TEST(Tool1001, WorkedExampleInEveryMainUnit) {
    // The loss along the pipe is gradient times 100 m, and the local loss is 30 % of that:
    // 0.166285 kPa/m gives 16.63 and 4.99. The total is rounded from unrounded parts, so in mH2O
    // it is 2.20 although 1.70 and 0.51 add up to 2.21. MPa losses show three places, the others
    // two.
    const UnitCase cases[] = {
        {"MPa", "0.000166", "0.017", "0.005", "0.022", "MPa/m"},
        {"KPa", "0.166285", "16.63", "4.99", "21.62", "kPa/m"},
        {"mH2O", "0.016956", "1.70", "0.51", "2.20", "mH2O/m"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unit);
        Harness h;
        Options o;
        o.pressureMainUnit = c.unit;
        // Set before opening, so the first calculation already runs in this unit.
        setCalcOptions(o);
        ToolSession& s = h.open(1001);
        workedExample(s);
        ASSERT_TRUE(s.computed) << h.lastToast();
        // 10 L/s times 3.6 is 36 m3/h, and 0.01 m3/s through a bore of 100 mm gives 1.27 m/s.
        EXPECT_EQ(s.result["S_流量_m3h"], "36.00");
        EXPECT_EQ(s.result["S_流量_m3s"], "0.01");
        EXPECT_EQ(s.result["S_平均流速_ms"], "1.27");
        EXPECT_EQ(s.result["S_单位长度水头损失"], c.gradient);
        EXPECT_EQ(s.result["S_沿程水头损失"], c.along);
        EXPECT_EQ(s.result["S_局部水头损失"], c.local);
        EXPECT_EQ(s.result["S_全部水头损失"], c.total);
        EXPECT_EQ(s.state["S_速度规则"], "DN=15~20,v≤1.0;DN=25~40,v≤1.2;DN=50~70,v≤1.5;DN≥80,v≤1.8m/s");
        EXPECT_TRUE(s.state["B_符合经济流速"].get<bool>());
        J v = s.view();
        EXPECT_FALSE(findCell(v["results"], "S_平均流速_ms")["error"].get<bool>());
        // Result row 3 is the gradient, and cell 2 is its unit, behind the label and the value.
        // The option is spelled KPa but the unit is shown as kPa.
        EXPECT_EQ(v["results"][3]["cells"][2]["text"], c.gradientUnit);
        EXPECT_EQ(v["description"]["text"], s.state["S_速度规则"]);
    }
}

TEST(Tool1001, OptionChangeRecalculatesInTheNewUnit) {
    Harness h;
    ToolSession& s = h.open(1001);
    workedExample(s);
    ASSERT_EQ(s.result["S_沿程水头损失"], "0.017");
    h.option([](Options& o) { o.pressureMainUnit = "KPa"; });
    EXPECT_EQ(s.state["S_压力主单位"], "KPa");
    EXPECT_EQ(s.result["S_沿程水头损失"], "16.63");
    h.option([](Options& o) { o.decimalPlaces = 3; });
    // The third place cannot be recovered from the shown "16.63", so the change of option has to
    // calculate again and not just format anew.
    EXPECT_EQ(s.result["S_沿程水头损失"], "16.628");
    EXPECT_TRUE(s.computed);
}

TEST(Tool1001, ValidationMessages) {
    struct Case {
        const char* key;
        const char* value;
        bool byInner;
        const char* toast;
    } cases[] = {
        {"S_流量_tmp", "", true, "流量不能为空"},
        {"S_流量_tmp", "0", true, "流量必须大于0"},
        {"S_管道计算内径_mm", "0", true, "计算内径必须大于0"},
        {"S_海澄威廉系数", "", true, "海威系数不能为空"},
        {"S_管长_m", "-3", true, "管长必须大于0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        // A new harness for each case keeps one case's bad field from deciding the toast of the
        // next.
        Harness h;
        ToolSession& s = h.open(1001);
        s.set("B_按内径计算", c.byInner ? "true" : "false");
        s.set(c.key, c.value);
        s.calcButton();
        EXPECT_EQ(h.lastToast(), c.toast);
        EXPECT_FALSE(s.computed);
        // Opening had filled this field with a valid speed, so the failed calculation must have
        // emptied it.
        EXPECT_EQ(s.result["S_平均流速_ms"], "");
    }
    // With the box off the inner diameter is neither checked nor used.
    Harness h;
    ToolSession& s = h.open(1001);
    s.set("B_按内径计算", "false");
    s.set("S_管道计算内径_mm", "0");
    s.calcButton();
    EXPECT_TRUE(s.computed) << h.lastToast();
    // The nominal size of the default pipe is used in place of its bore of 106 mm, and the inner
    // diameter field is disabled in the view.
    EXPECT_EQ(s.state["S_实际计算管径_mm"], "100");
    EXPECT_TRUE(findCell(s.view()["params"], "S_管道计算内径_mm")["disabled"].get<bool>());
}

TEST(Tool1001, NumericFieldsDropBlanksAndKeepWhatIsNotANumber) {
    Harness h;
    ToolSession& s = h.open(1001);
    s.set("S_流量_tmp", " 1 2.5 ");
    // Blanks inside the number go as well, so " 1 2.5 " becomes 12.5.
    EXPECT_EQ(s.state["S_流量_tmp"], "12.5");
    s.set("S_流量_tmp", "abc");
    // Text that is no number is kept as typed; it is the calculation that refuses it and names the
    // field.
    EXPECT_EQ(s.state["S_流量_tmp"], "abc");
    s.calcButton();
    EXPECT_EQ(h.lastToast(), "流量必须是有效数字");
}

TEST(Tool1001, MaterialAndDiameterReactions) {
    Harness h;
    ToolSession& s = h.open(1001);
    s.set("S_海澄威廉系数", "120");
    s.set("I_管径id", "3");
    // Choosing a size brings its bore from the table, here 35.8 mm for DN32.
    EXPECT_EQ(s.state["S_管道计算内径_mm"], "35.8");
    EXPECT_EQ(s.state["S_管径_mm"], "32");
    s.set("S_管道计算内径_mm", "33");
    s.set("I_管材id", "2");
    // The new material overwrites the typed coefficient of 120 and the typed bore of 33, and
    // returns to its first size. Values from the old material would not fit the new size list.
    EXPECT_EQ(s.state["S_海澄威廉系数"], "140");
    EXPECT_EQ(s.state["I_管径id"], 0);
    EXPECT_EQ(s.state["S_管道计算内径_mm"], "16");
    EXPECT_EQ(s.state["S_管径_mm"], "15");
    // Options are pairs of position and label, and the position is what I_管径id stores.
    EXPECT_EQ(findCell(s.view()["params"], "I_管径id")["options"][10].dump(), R"([10,"DN150"])");
}

TEST(Tool1001, FlowRowsHideTheInputUnit) {
    struct Case {
        const char* unit;
        std::vector<std::string> keys;
    } cases[] = {
        {"L/s", {"S_流量_m3h", "S_流量_m3s"}},
        {"m3/h", {"S_流量_ls", "S_流量_m3s"}},
        {"L/min", {"S_流量_ls", "S_流量_m3h", "S_流量_m3s"}},
    };
    // The unit the flow was typed in gets no result row, as it would repeat the input. L/min has
    // no row in any case, so all three others appear.
    for (const auto& c : cases) {
        Harness h;
        ToolSession& s = h.open(1001);
        s.set("S_流量单位id", c.unit);
        s.calcButton();
        std::vector<std::string> shown;
        const J v = s.view();
        // Cell 1 of each result row is the value; filtering by key prefix drops the speed and loss
        // rows and keeps the flow rows in order.
        for (const auto& r : v["results"])
            if (r["cells"][1]["key"].get<std::string>().rfind("S_流量_", 0) == 0) shown.push_back(r["cells"][1]["key"]);
        EXPECT_EQ(shown, c.keys) << c.unit;
    }
}

TEST(Tool1001, SavesTenMembersAndRestoresWithoutReactions) {
    Harness h;
    {
        ToolSession& s = h.open(1001);
        s.set("I_管材id", "2");
        s.set("I_管径id", "8");
        // Typed after the material and the size, which would otherwise replace the coefficient and
        // the bore.
        s.set("S_海澄威廉系数", "135");
        s.set("S_管道计算内径_mm", "99");
        s.set("S_流量单位id", "m3/h");
        s.set("S_流量_tmp", "20");
        s.set("I_系统类型id", "102");
        s.calcButton();
        ASSERT_TRUE(s.computed);
    }
    J saved = cacheLoad(h.cache, "save_1001");
    // Only inputs are saved; the results are calculated again on opening.
    EXPECT_EQ(saved.size(), 10u);
    EXPECT_FALSE(saved.contains("S_平均流速_ms"));

    ToolSession& s = h.open(1001);
    // Restoring must not trigger the reactions of choosing a material: those would put 140 back
    // for this one and a table bore in place of 99.
    EXPECT_EQ(s.state["S_海澄威廉系数"], "135");
    EXPECT_EQ(s.state["S_管道计算内径_mm"], "99");
    // The names and the size shown here go with the restored ids: position 8, system 102 and
    // material 2.
    EXPECT_EQ(s.state["S_管径_mm"], "100");
    EXPECT_EQ(s.state["S_管径符号"], "DN");
    EXPECT_EQ(s.state["S_流量单位id"], "m3/h");
    EXPECT_EQ(s.state["S_系统类型"], "生活热水管道");
    EXPECT_EQ(s.state["S_管材"], "不锈钢管");
    EXPECT_TRUE(s.computed);
}

TEST(Tool1001, RestoreStopsAtAMaterialThatLeftTheTable) {
    Harness h;
    cacheSave(h.cache, "save_1001",
              J{{"I_系统类型id", 101},
                {"I_管材id", 55},
                {"I_管径id", 2},
                {"S_海澄威廉系数", "130"},
                {"S_流量单位id", "L/s"},
                {"B_按内径计算", true},
                {"S_管道计算内径_mm", "20"},
                {"S_管长_m", "10"},
                {"S_局部水损_百分之", "30"},
                {"S_流量_tmp", "1"}});
    ToolSession& s = h.open(1001);
    // The id that is not in the pipe table stays, but the saved coefficient of 130 is dropped. The
    // calculation then stops at the empty coefficient, with a single toast.
    EXPECT_EQ(s.state["I_管材id"], 55);
    EXPECT_EQ(s.state["S_海澄威廉系数"], "");
    EXPECT_EQ(h.titles(), std::vector<std::string>{"海威系数不能为空"});
    EXPECT_FALSE(s.computed);
}

TEST(Tool1001, EmptyPipeTable) {
    {
        Harness h;
        h.data["datebase_pipe"] = nlohmann::json::array();
        ToolSession& s = h.open(1001);
        // Without a saved form the missing data are reported once and no calculation is tried.
        EXPECT_EQ(h.titles(), std::vector<std::string>{"出错：获取管道数据失败！"});
        EXPECT_TRUE(findCell(s.view()["params"], "I_管材id")["options"].empty());
        EXPECT_FALSE(s.computed);
    }
    {
        Harness h;
        // With a saved form the restore goes ahead and the calculation is tried, so a second toast
        // about the empty coefficient follows. Here the table is absent, not just empty.
        cacheSave(h.cache, "save_1001", J{{"I_管材id", 2}, {"I_系统类型id", 101}});
        h.data.erase("datebase_pipe");
        h.open(1001);
        EXPECT_EQ(h.titles(), (std::vector<std::string>{"出错：获取管道数据失败！", "海威系数不能为空"}));
    }
}

TEST(Tool1001, BookFilledWithSixPlacesForGradients) {
    Harness h;
    ToolSession& s = h.open(1001);
    workedExample(s);
    std::string book = s.bookButton();
    EXPECT_EQ(book.find("<--"), std::string::npos) << book;
    // The book gives the gradient in kPa as well as in MPa, both with six places; at two places
    // the MPa value would read as zero.
    EXPECT_NE(book.find("0.166285 kPa/m"), std::string::npos) << book;
    EXPECT_NE(book.find("0.000166 MPa/m"), std::string::npos);
    EXPECT_NE(book.find("满足流速要求：是"), std::string::npos);
    EXPECT_NE(book.find("不锈钢管"), std::string::npos);
    EXPECT_TRUE(s.bookPage);
    s.calcButton();
    // Calculating again returns from the book page to the form.
    EXPECT_FALSE(s.bookPage);
}

}  // namespace
}  // namespace aq::test
