// No result is ever a non-number: a tiny tool whose formulas can give
// Infinity or NaN, run through the real session.
#include <gtest/gtest.h>

#include "calc/evaluator.h"
#include "calc/format.h"
#include "harness.h"
#include "store/cache.h"
#include "tools/finite_results.h"
#include "tools/view.h"

namespace aq::test {
namespace {

// S_底数 ** S_指数 into S_结果_m (shown as "总长度："), and, when S_行 is set,
// into a table row S_试验压力1 that a later formula reads.
ToolDef powerTool() {
    ToolDef d;
    d.id = 9001;
    d.title = "乘方";
    d.initialState = [] {
        return J{{"S_底数", "2"},   {"S_指数", "-1"}, {"B_行", false},
                 {"B_中间", false}, {"S_结果_m", ""}, {"S_试验压力1", ""}};
    };
    d.initialResult = [] { return J{{"S_结果_m", ""}, {"S_合计", ""}}; };
    d.setDefaults = [](ToolSession&) {};
    d.restore = [](ToolSession& s, const J& saved) {
        for (const auto& [k, v] : saved.items()) s.state[k] = v;
    };
    d.calculate = [](ToolSession& s) {
        clearRecord(s.result);
        const std::string power =
            evaluateFormula("(" + text(s.state, "S_底数") + ")**(" + text(s.state, "S_指数") + ")");
        if (s.state["B_中间"] == true) {
            s.result["S_合计"] = formatNumber(evaluateFormula(power + "*2"));
            return true;
        }
        if (s.state["B_行"] == true) {
            s.state["S_试验压力1"] = power;
            s.result["S_合计"] = formatNumber(evaluateFormula(power + "*2"));
            return true;
        }
        s.state["S_结果_m"] = power;
        s.result["S_结果_m"] = formatNumber(power);
        return true;
    };
    d.view = [](const ToolSession& s) {
        using namespace view;
        J table{{"kind", "table"},
                {"columns", {"系统分类", "试验压力"}},
                {"rows", J::array({row({view::text("S_系统1", "消防"),
                                        view::text("S_试验压力1", text(s.state, "S_试验压力1"))})})}};
        return J{{"results", J::array({row({label("总长度：", 0), result(s, "S_结果_m"), unit("m", 1)})})},
                 {"tables", J::array({table})}};
    };
    return d;
}

struct PowerSession {
    Harness h;
    ToolDef def = powerTool();
    ToolSession s{def, h.cache,
                  [](const std::vector<RefItem>&, RefCallback done) {
                      done(nlohmann::json{{"calcbook_09001", "L = <--结果_m--> m"}});
                  },
                  [this](const std::string& name, const nlohmann::json& p) {
                      if (name == "toast") h.toasts.push_back(p);
                  }};
    PowerSession() { s.open(); }
    J saved() { return cacheLoad(h.cache, saveKey(9001)); }
};

TEST(FiniteResults, NonNumberStopsTheCalculationNamingTheField) {
    PowerSession p;
    ASSERT_TRUE(p.s.computed);
    EXPECT_EQ(p.s.result["S_结果_m"], "0.50");
    EXPECT_EQ(p.saved()["S_底数"], "2");

    struct Case {
        const char* base;
        const char* exponent;
    } cases[] = {{"0", "-1"}, {"-8", "1/3"}, {"0", "-0.5"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.base) + "**" + c.exponent);
        p.s.set("S_底数", c.base);
        p.s.set("S_指数", c.exponent);
        p.s.calcButton();
        EXPECT_EQ(p.h.lastToast(), "出错：总长度数值超出范围");
        EXPECT_FALSE(p.s.computed);
        // Neither the old result nor the non-number is left to look current.
        EXPECT_EQ(p.s.result["S_结果_m"], "");
        EXPECT_EQ(p.s.state["S_结果_m"], "");
        EXPECT_EQ(p.s.bookButton(), "");
        EXPECT_EQ(p.h.lastToast(), "请先完成计算！");
        EXPECT_EQ(p.saved()["S_底数"], "2");  // the form of the last good calculation stays saved
        const std::string shown = p.s.view().dump();
        EXPECT_EQ(shown.find("Infinity"), std::string::npos) << shown;
        EXPECT_EQ(shown.find("NaN"), std::string::npos) << shown;
    }
}

TEST(FiniteResults, LaterFormulaReadingANonNumberStillNamesTheField) {
    PowerSession p;
    p.s.set("B_行", "true");
    p.s.set("S_底数", "0");
    p.s.calcButton();
    // The second formula fails on the text "Infinity"; the table column says what it was.
    EXPECT_EQ(p.h.lastToast(), "出错：试验压力数值超出范围");
    EXPECT_EQ(p.s.state["S_试验压力1"], "");
    EXPECT_EQ(p.s.result["S_合计"], "");

    // Never stored anywhere: the failure still says what went wrong, in words.
    p.s.set("B_行", "false");
    p.s.set("B_中间", "true");
    p.s.calcButton();
    EXPECT_EQ(p.h.lastToast(), "出错：计算结果数值超出范围");
    EXPECT_FALSE(p.s.computed);
}

TEST(FiniteResults, FindsNonNumbersAsWordsInTextsAndLists) {
    struct Case {
        J record;
        std::optional<std::string> key;
    } cases[] = {
        {J{{"S_a", "1.5"}, {"S_b", "Infinity"}}, "S_b"},
        {J{{"S_a", "-Infinity"}}, "S_a"},
        {J{{"S_a", "洗脸盆 NaN L/s"}}, "S_a"},
        {J{{"S_a", J::array({J{{"FFlow", "1"}}, J{{"FFlow", "NaN"}}})}}, "S_a"},
        {J{{"S_a", std::nan("")}}, "S_a"},
        {J{{"S_a", "1e+400"}, {"S_b", "NaNa"}, {"S_c", "Infinityx"}, {"I_n", 3}, {"B_b", true}}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(firstNonNumber(c.record), c.key) << c.record.dump();
}

TEST(FiniteResults, LabelFromTheViewOrTheKey) {
    const J shown = J::parse(R"({
      "params": [{"cells": [{"kind": "label", "text": "管长m："}, {"kind": "input", "key": "S_管长_m"}]}],
      "results": [{"cells": [{"kind": "label", "text": "总折算长度："}, {"kind": "result", "key": "S_总折算管长_m"}]}],
      "tables": [{"columns": ["系统分类", "管材", "试验压力"],
                  "rows": [{"cells": [{"kind": "text", "key": "S_系统类型2"}, {"kind": "text", "key": "S_管材2"},
                                      {"kind": "text", "key": "S_试验压力2"}]}]}]})");
    EXPECT_EQ(fieldLabel(shown, "S_总折算管长_m"), "总折算长度");
    EXPECT_EQ(fieldLabel(shown, "S_管长_m"), "管长m");
    EXPECT_EQ(fieldLabel(shown, "S_试验压力2"), "试验压力");
    EXPECT_EQ(fieldLabel(shown, "S_工作压力_mpa"), "工作压力");
    EXPECT_EQ(fieldLabel(nullptr, "S_设计小时耗热量_kjh12"), "设计小时耗热量");
}

}  // namespace
}  // namespace aq::test
