#include <gtest/gtest.h>

#include "calc/options.h"
#include "tools/calcbook.h"
#include "tools/frame.h"

namespace aq {
namespace {

using J = nlohmann::ordered_json;

struct ValidateCase {
    const char* label;
    J value;
    bool strict;
    const char* toast;  // "" when it passes
};

TEST(ValidateInputs, MessagesPerField) {
    const ValidateCase cases[] = {
        {"流量", "", true, "流量不能为空"},
        {"流量", "   ", true, "流量不能为空"},
        {"流量", nullptr, true, "流量不能为空"},
        {"流量", "abc", true, "流量必须是有效数字"},
        {"流量", "1.2.3", true, "流量必须是有效数字"},
        {"流量", "0", true, "流量必须大于0"},
        {"流量", "-0.5", true, "流量必须大于0"},
        {"流量", " 10 ", true, ""},
        {"流量", 3, true, ""},
        {"流量", "1e-30", true, ""},
        {"管长", "-1", false, "管长必须不小于0"},
        {"管长", "0", false, ""},
        {"管长", 0, false, ""},
        // Formulas read numbers as doubles: beyond that range they would turn
        // into Infinity or zero.
        {"流量", "1e999", true, "流量数值超出范围"},
        {"流量", "1e-99999999", true, "流量数值超出范围"},
        {"管长", "-1e999", false, "管长必须不小于0"},
        {"流量", "1.7e308", true, ""},
        {"流量", "1e-320", true, ""},
        {"流量", "12345678901234567890123456", true, ""},
        {"管长", "0e999", false, ""},
        {"流量", "Infinity", true, "流量必须是有效数字"},
        {"流量", "NaN", true, "流量必须是有效数字"},
        {"流量", "\u300010\u3000", true, ""},
        {"流量", "\u3000", true, "流量不能为空"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> toasts;
        bool ok = validateInputs([&](const Toast& t) { toasts.push_back(t.title); }, {{c.label, c.value}}, c.strict);
        SCOPED_TRACE(std::string(c.label) + " " + c.value.dump());
        EXPECT_EQ(ok, std::string(c.toast).empty());
        if (ok) EXPECT_TRUE(toasts.empty());
        else ASSERT_EQ(toasts, std::vector<std::string>{c.toast});
    }
}

TEST(ValidateInputs, StopsAtFirstFailureWithOneToast) {
    std::vector<std::string> toasts;
    bool ok = validateInputs([&](const Toast& t) { toasts.push_back(t.title); },
                             {{"海澄威廉系数", "140"}, {"流量", ""}, {"管长", "x"}});
    EXPECT_FALSE(ok);
    EXPECT_EQ(toasts, std::vector<std::string>{"流量不能为空"});
}

TEST(ClearRecord, ResetsByTypeAndKeepsKeys) {
    J r{{"S_a", "1.5"}, {"I_b", 7}, {"B_c", true}, {"x", J::array({1})}, {"f", 2.5}};
    clearRecord(r);
    EXPECT_EQ(r.dump(), R"({"S_a":"","I_b":0,"B_c":false,"x":null,"f":0.0})");
}

TEST(PercentDecode, Utf8AndMalformed) {
    EXPECT_EQ(percentDecode("%E6%B5%81%E9%87%8F%3A%20q"), "流量: q");
    EXPECT_EQ(percentDecode("a+b"), "a+b");
    EXPECT_THROW(percentDecode("50%"), std::runtime_error);
    EXPECT_THROW(percentDecode("%G1"), std::runtime_error);
}

class FillCalcBook : public ::testing::Test {
protected:
    void SetUp() override { setCalcOptions(Options{}); }
    void TearDown() override { setCalcOptions(Options{}); }
};

TEST_F(FillCalcBook, ValuesByKind) {
    J st{{"S_流量_ls", "10"},
         {"B_按内径计算", true},
         {"B_符合经济流速", false},
         {"S_管材", "不锈钢管"},
         {"S_空", ""},
         {"S_无", nullptr},
         {"I_行", 3},
         {"S_规则", "v≤1.0"}};
    std::string book = fillCalcBook(
        "q=<--流量_ls--> <--按内径计算-->/<--符合经济流速--> <--管材--> [<--空-->] "
        "<--无--> <--行--> <--规则--> <--流量_LS-->",
        st);
    EXPECT_EQ(book, "q=10.00 是/否 不锈钢管 [] <--无--> 3.00 v≤1.0 10.00");
}

TEST_F(FillCalcBook, PressureUnitAndSpecialPlaces) {
    J st{{"S_压力主单位", "KPa"}, {"S_单位长度水头损失_kpam", "0.16628475"}, {"S_沿程水头损失_kpa", "16.628475"}};
    BookOptions o;
    o.special = {{"单位长度水头损失", 6}};
    EXPECT_EQ(fillCalcBook("<--压力主单位-->: <--单位长度水头损失_kpam--> <--沿程水头损失_kpa-->", st, o),
              "KPa: 0.166285 16.63");
}

// Counts and sizes print whole, coefficients that a later line computes with
// keep their digits: the printed line can be redone by hand.
TEST_F(FillCalcBook, StoredValuesAndSignificantDigits) {
    J st{{"S_户数", "36"},
         {"S_管径_mm", "50"},
         {"S_管径_mm1", "65"},
         {"S_系数ac", "0.013583"},
         {"S_U0", "2.5318287037037037037"},
         {"S_ρ", "0.98319"},
         {"S_q", "1.2345"},
         {"S_文字", "DN50"}};
    BookOptions o;
    o.asStored = {"户数", "S_管径_mm"};
    o.digits = {{"系数ac", 6}, {"U0", 6}, {"ρ", 6}};
    EXPECT_EQ(fillCalcBook("户数 <--户数-->，DN<--管径_mm-->/DN<--管径_mm1-->，αc = <--系数ac-->，U0 = <--U0-->%，"
                           "ρ = <--ρ-->，q = <--q-->，<--文字-->",
                           st, o),
              "户数 36，DN50/DN65，αc = 0.013583，U0 = 2.53183%，ρ = 0.98319，q = 1.23，DN50");
    // Decimal places from the special formats come first.
    o.special = {{"S_管径_mm", 2}};
    EXPECT_EQ(fillCalcBook("DN<--管径_mm-->", J{{"S_管径_mm", "50"}}, o), "DN50.00");
}

TEST_F(FillCalcBook, RepeatBlocks) {
    J st{{"S_a1", "1"}, {"S_a2", "2"}, {"S_b1", "x"}, {"S_b2", "y"}};
    BookOptions o;
    o.repeat = {{"列表", 2}};
    EXPECT_EQ(fillCalcBook("s=<--列表开始--><--a*-->+<--列表结束-->;", st, o), "s=1.00+2.00;");
    EXPECT_EQ(fillCalcBook("<--列表开始-->#<--*--> <--b*-->\n<--列表结束-->end", st, o), "#1 x\n#2 y\nend");
    // Every block of that name is repeated, each on its own.
    EXPECT_EQ(fillCalcBook("<--列表开始--><--*--><--列表结束-->|<--列表开始--><--b*-->×<--列表结束-->", st, o),
              "12|x×y");
    o.repeat = {{"列表", 0}};
    EXPECT_EQ(fillCalcBook("a<--列表开始-->row<--*-->\n<--列表结束-->b", st, o), "ab");
}

TEST_F(FillCalcBook, DeleteModes) {
    BookOptions o;
    o.remove = {{"多条", "DeleteSignOnly"}};
    EXPECT_EQ(fillCalcBook("a<--多条开始-->mid<--多条结束-->b", J::object(), o), "amidb");
    o.remove = {{"多条", "deleteall"}};
    EXPECT_EQ(fillCalcBook("a<--多条开始-->mid<--多条结束-->b<--多条开始-->again<--多条结束-->", J::object(), o), "ab");
    o.remove = {{"多条", "Other"}};
    EXPECT_EQ(fillCalcBook("a<--多条开始-->m<--多条结束-->", J::object(), o), "a<--多条开始-->m<--多条结束-->");
}

TEST_F(FillCalcBook, CollapsesRepeatedLines) {
    EXPECT_EQ(fillCalcBook("a\na\nb\n\n\n\nc\r\nc", J::object()), "a\nb\n\nc");
    EXPECT_EQ(fillCalcBook("a\nb\na", J::object()), "a\nb\na");
}

// The listing shows numbers as the book does, not the digits an
// intermediate value happens to carry.
TEST_F(FillCalcBook, ShowAllVariantListsFormattedValues) {
    Options opt;
    opt.showAllVariant = true;
    opt.decimalPlaces = 3;
    setCalcOptions(opt);
    J st{{"S_流量_ls", "10.5"}, {"S_i", "0.025900000000000005211"},
         {"B_好", true},        {"I_n", 2},
         {"S_管材", "PVC-U"},   {"S_空", ""},
         {"S_户数", "36"},      {"S_αc", "0.013583333"}};
    BookOptions o;
    o.asStored = {"户数"};
    o.digits = {{"αc", 5}};
    EXPECT_EQ(fillCalcBook("<--流量_ls-->", st, o),
              "10.500\n==========所有数据列表==========\n\n<流量_ls>=10.500\n<i>=0.026\n<好>=true\n<n>=2\n"
              "<管材>=PVC-U\n<空>=\n<户数>=36\n<αc>=0.013583");
}

}  // namespace
}  // namespace aq
