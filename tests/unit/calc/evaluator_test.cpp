#include "calc/evaluator.h"

#include <gtest/gtest.h>

#include <set>

#include "calc/errors.h"
#include "test_options.h"

namespace aq {
namespace {

using Evaluator = test::DefaultOptions;

std::string errorOf(std::string_view formula, const std::map<std::string, std::string>& vars = {}) {
    try {
        evaluateFormula(formula, vars);
    } catch (const CalcError& e) {
        return e.what();
    }
    return "(no error)";
}

TEST_F(Evaluator, ValuesWithDefaultOptions) {
    struct Case {
        const char* formula;
        const char* expected;
    } cases[] = {
        {"-0.2**2", "0.04"},
        {"2**3**2", "512"},
        {"0.1+0.2", "0.3"},
        {"1/3", "0.33333333333333333333"},
        {"2/3", "0.66666666666666666667"},
        // pi has 21 digits; every function result is rounded to the 20 of the context.
        {"PI()*1", "3.1415926535897932385"},
        {"pi()+0", "3.1415926535897932385"},
        {"E()*1", "2.7182818284590452354"},
        {"(-8)**(1/3)", "NaN"},
        {"0**(-1)", "Infinity"},
        {"0.12345678901234567891*1", "0.12345678901234568"},
        // Numbers in the text are doubles, also where fifteen digits are not
        // enough to name them or the double is subnormal.
        {"0.123456789012345*1", "0.123456789012345"},
        {"9007199254740993*1", "9007199254740992"},
        {"1.2345678901234e-320*1", "1.2347e-320"},
        {"1e400*1", "Infinity"},
        {"8-2-1", "5"},
        {"8/4/2", "1"},
        {"2+3*4", "14"},
        {"(2+3)*4", "20"},
        {"2**-1", "0.5"},
        {"-2**2", "4"},
        {"--3+0", "3"},
        {"+3*1", "3"},
        {" 1 +\t2 ", "3"},
        {".5+3E+2", "300.5"},
        {"1.2e-7*1", "1.2e-7"},
        {"1e21+0", "1e+21"},
        {"sqr(3)+0", "9"},
        {"abs(-2.5)*1", "2.5"},
        {"max(1,5,3)+0", "5"},
        {"min(4,-2,7)*1", "-2"},
        {"ceil(1.2)+floor(-1.2)", "0"},
        {"sign(-3)+sign(0)", "-1"},
        {"pow(2,10)+0", "1024"},
        {"log(8,2)+0", "3"},
        {"lg(1000)*1", "3"},
        {"SQRT(16)+0", "4"},
        {"105*100**(-1.85)*0.05**(-4.87)*0.002**(1.85)", "0.46143535818245318024"},
    };
    for (const auto& c : cases) EXPECT_EQ(evaluateFormula(c.formula), c.expected) << c.formula;
}

TEST_F(Evaluator, UnaryMinusPassesThroughADouble) {
    // 1/3 has 20 digits; negating it keeps only what a double holds.
    EXPECT_EQ(evaluateFormula("-(1/3)"), "-0.3333333333333333");
    EXPECT_EQ(evaluateFormula("0-(1/3)"), "-0.33333333333333333333");
}

TEST_F(Evaluator, ReadsPrecisionAndRoundingAtEveryCall) {
    withOptions([](Options& o) { o.decimalRounding = 1; });
    EXPECT_EQ(evaluateFormula("2/3"), "0.66666666666666666666");
    withOptions([](Options& o) { o.decimalPrecision = 5; });
    EXPECT_EQ(evaluateFormula("2/3"), "0.66667");
    EXPECT_EQ(evaluateFormula("pi()*1"), "3.1416");
    withOptions([](Options& o) { o.decimalPrecision = 40; });
    EXPECT_EQ(evaluateFormula("1/7"), "0.1428571428571428571428571428571428571429");
    withOptions([](Options& o) { o.decimalRounding = 9; });
    EXPECT_THROW(evaluateFormula("1+1"), CalcError);
    withOptions([](Options& o) { o.decimalPrecision = 0; });
    EXPECT_THROW(evaluateFormula("1+1"), CalcError);
}

TEST_F(Evaluator, VariablesComeFromTheMap) {
    EXPECT_EQ(evaluateFormula("a*b", {{"a", "1.5"}, {"b", "2"}}), "3");
    EXPECT_EQ(evaluateFormula("_x1+$y+流量", {{"_x1", "1"}, {"$y", "2"}, {"流量", "3"}}), "6");
    // Variable values are decimal text and keep every digit.
    EXPECT_EQ(evaluateFormula("a+0", {{"a", "0.12345678901234567891"}}), "0.12345678901234567891");
}

TEST_F(Evaluator, FailureMessages) {
    struct Case {
        const char* formula;
        const char* message;
    } cases[] = {
        {"1/0", "除法运算分母不能为0！"},
        {"1/(2-2)", "除法运算分母不能为0！"},
        {"x+1", "无效的变量:x"},
        {"NaN*2", "无效的变量:NaN"},
        {"Infinity+1", "无效的变量:Infinity"},
        {"pi+1", "无效的变量:pi"},
        {"1%2", "无法识别的操作符%"},
        {"1==1", "无法识别的操作符=="},
        {"1<2", "无法识别的操作符<"},
        {"1&&2", "无法识别的操作符&&"},
        {"1|2", "无法识别的操作符|"},
        {"!1+0", "无法识别的一元操作符: !"},
        {"~1+0", "无法识别的一元操作符: ~"},
        {"Foo(1)+0", "无法识别的函数: foo"},
        {"1 ? 2 : 3", "无法识别的语法: ConditionalExpression"},
        {"[1,2]+0", "无法识别的语法: ArrayExpression"},
        {"a.b+1", "无法识别的语法: MemberExpression"},
        {"a[0]+1", "无法识别的语法: MemberExpression"},
        {"1;2", "无法识别的语法: Compound"},
        {"1 2", "无法识别的语法: Compound"},
        {"'x'+1", "无法识别的语法: Literal"},
        {"(1)(2)", "无法识别的语法: CallExpression"},
    };
    for (const auto& c : cases) EXPECT_EQ(errorOf(c.formula), c.message) << c.formula;
}

TEST_F(Evaluator, ArgumentCountMessages) {
    struct Case {
        const char* formula;
        const char* message;
    } cases[] = {
        {"ln()+0", "ln函数需要一个参数"},        {"lg(1,2)+0", "lg函数需要c参数"},
        {"log(2)+0", "log函数需要两个参数"},     {"sqrt()+0", "sqrt函数需要一个参数"},
        {"sqr(1,2)+0", "sqr函数需要一个参数"},   {"abs()+0", "abs函数需要一个参数"},
        {"sin()+0", "sin函数需要一个参数"},      {"cos(1,1)+0", "cos函数需要一个参数"},
        {"tan()+0", "tan函数需要一个参数"},      {"asin()+0", "asin函数需要一个参数"},
        {"acos()+0", "acos函数需要一个参数"},    {"atan()+0", "atan函数需要一个参数"},
        {"max(1)+0", "max函数需要至少两个参数"}, {"min()+0", "min函数需要至少两个参数"},
        {"ceil()+0", "ceil函数需要一个参数"},    {"floor(1,2)+0", "floor函数需要一个参数"},
        {"sign()+0", "sign函数需要一个参数"},    {"exp()+0", "exp函数需要一个参数"},
        {"pow(1)+0", "pow函数需要两个参数"},     {"random(1)+0", "random函数不需要参数"},
        {"pi(1)+0", "pi函数不需要参数"},         {"e(2)+0", "e函数不需要参数"},
    };
    for (const auto& c : cases) EXPECT_EQ(errorOf(c.formula), c.message) << c.formula;
}

TEST_F(Evaluator, SyntaxErrorsNameTheCharacterAndPosition) {
    struct Case {
        const char* formula;
        const char* message;
    } cases[] = {
        {"1 # 2", "语法错误：第3个字符“#”无法识别"},
        {"流量=1", "语法错误：第3个字符“=”无法识别"},
        {"1+", "语法错误：公式在第3个字符处意外结束"},
        {"(1+2", "语法错误：公式在第5个字符处意外结束"},
        {"1+)", "语法错误：第3个字符“)”无法识别"},
        {"2a+1", "语法错误：第2个字符“a”无法识别"},
        {"1.2.3+1", "语法错误：第4个字符“.”无法识别"},
        {"1e+x", "语法错误：第4个字符“x”无法识别"},
        {"", "语法错误：公式为空"},
        {"   ", "语法错误：公式为空"},
    };
    for (const auto& c : cases) EXPECT_EQ(errorOf(c.formula), c.message) << c.formula;
}

TEST_F(Evaluator, DeepNestingFailsInsteadOfOverflowingTheStack) {
    std::string deep(100000, '(');
    EXPECT_THROW(evaluateFormula(deep + "1"), CalcError);
    std::string chain = "1";
    for (int i = 0; i < 50000; ++i) chain += "+1";
    EXPECT_THROW(evaluateFormula(chain), CalcError);
    std::string unary(100000, '-');
    EXPECT_THROW(evaluateFormula(unary + "1"), CalcError);
    std::string shallow = "1";
    for (int i = 0; i < 300; ++i) shallow += "+1";
    EXPECT_EQ(evaluateFormula(shallow), "301");
}

// A formula is read once; what it computes still follows the options and
// variables of each evaluation.
TEST_F(Evaluator, RepeatedFormulasFollowOptionsAndVariables) {
    struct Step {
        int precision;
        int rounding;
        const char* formula;
        std::map<std::string, std::string> vars;
        const char* expected;
    } steps[] = {
        {20, 4, "PI()*1", {}, "3.1415926535897932385"},
        {5, 4, "PI()*1", {}, "3.1416"},
        {5, 1, "PI()*1", {}, "3.1415"},
        {5, 1, "E()*1", {}, "2.7182"},
        {20, 4, "PI()*1", {}, "3.1415926535897932385"},
        {20, 4, "E()+0", {}, "2.7182818284590452354"},
        {20, 4, "2/3", {}, "0.66666666666666666667"},
        {3, 1, "2/3", {}, "0.666"},
        {20, 4, "x/3", {{"x", "2"}}, "0.66666666666666666667"},
        {20, 4, "x/3", {{"x", "-6"}}, "-2"},
        {20, 4, "x/3", {}, "无效的变量:x"},
        {20, 4, "x/3", {{"x", "0.3"}}, "0.1"},
        {20, 4, "1/(x-1)", {{"x", "1"}}, "除法运算分母不能为0！"},
        {20, 4, "1/(x-1)", {{"x", "3"}}, "0.5"},
        {20, 4, "foo(1/0)", {}, "无法识别的函数: foo"},
        {20, 4, "foo(1/0)", {}, "无法识别的函数: foo"},
        {20, 4, "max(1/0)", {}, "除法运算分母不能为0！"},
    };
    for (const auto& s : steps) {
        withOptions([&](Options& o) {
            o.decimalPrecision = s.precision;
            o.decimalRounding = s.rounding;
        });
        std::string got;
        try {
            got = evaluateFormula(s.formula, s.vars);
        } catch (const CalcError& e) {
            got = e.what();
        }
        EXPECT_EQ(got, s.expected) << s.formula << " at " << s.precision << "/" << s.rounding;
    }
}

TEST_F(Evaluator, ManyDistinctFormulasInTurn) {
    // More formulas than are kept read, twice over; each has its own value, so
    // a lookup that answered with another text's formula shows.
    const char* quarters[] = {"", ".25", ".5", ".75"};
    for (int round = 0; round < 2; ++round)
        for (int i = 1; i <= 600; ++i)
            ASSERT_EQ(evaluateFormula(std::to_string(i) + "/4"), std::to_string(i / 4) + quarters[i % 4]) << i;
    // Too long to be kept: read afresh each time.
    std::string longFormula = "0";
    for (int i = 0; i < 200; ++i) longFormula += "+10000";
    EXPECT_EQ(evaluateFormula(longFormula), "2000000");
    EXPECT_EQ(evaluateFormula(longFormula), "2000000");
}

TEST_F(Evaluator, RandomIsInTheUnitInterval) {
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        std::string text = evaluateFormula("random()+0");
        seen.insert(text);
        Decimal r(text);
        EXPECT_GE(r, Decimal("0"));
        EXPECT_LT(r, Decimal("1"));
        EXPECT_LE(r.digitCount(), 20);
    }
    EXPECT_GT(seen.size(), 1u);  // drawn at every evaluation, never kept
}

}  // namespace
}  // namespace aq
