/*
 * Checks that an Outcome holds either a value or a failure text, that reading a failure as a value
 * throws CalcError with that text, and that failureOf turns exceptions into failures.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "calc/errors.h"
#include "calc/outcome.h"

namespace aq {
namespace {

TEST(Outcome, ValueOrTheFailureText) {
    const Outcome<std::string> good = std::string("1.5");
    EXPECT_TRUE(good);
    EXPECT_EQ(*good, "1.5");
    EXPECT_EQ(good.error(), "");

    const Outcome<std::string> bad = Failure{"请选择有更大管径的管材"};
    EXPECT_FALSE(bad);
    EXPECT_EQ(bad.error(), "请选择有更大管径的管材");
    // Reading a failure as a value carries its text on as a calculation error.
    try {
        (void)bad.value();
        ADD_FAILURE() << "no exception";
    } catch (const CalcError& e) {
        EXPECT_STREQ(e.what(), "请选择有更大管径的管材");
    }
    // The arrow operator is guarded in the same way as value().
    EXPECT_THROW((void)bad->size(), CalcError);
}

TEST(Outcome, OnlyCalculationErrorsKeepTheirText) {
    EXPECT_EQ(failureOf(CalcError("除法运算分母不能为0！")).message, "除法运算分母不能为0！");
    // An empty text would look like success, whose error() is empty too, so the general message
    // replaces it.
    EXPECT_EQ(failureOf(CalcError("")).message, kUnknownFailure);
    EXPECT_EQ(failureOf(std::out_of_range("vector::_M_range_check")).message, kUnknownFailure);
}

}  // namespace
}  // namespace aq
