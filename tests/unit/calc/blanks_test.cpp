#include "calc/blanks.h"

#include <gtest/gtest.h>

namespace aq {
namespace {

// One blank set for every field: ASCII, the no-break and typographic spaces,
// and the full-width space of Chinese input mode.
TEST(Blanks, OneSetForTrimmingAndRemoving) {
    struct Case {
        const char* typed;
        const char* trimmed;
        const char* without;
    } cases[] = {
        {"  12\t", "12", "12"},
        {"\u300012\u3000", "12", "12"},
        {"1\u30000", "1\u30000", "10"},
        {"\u00A0\u2003a b\u202F", "a b", "ab"},
        {"\uFEFF\r\n", "", ""},
        {"\u3000\u3000", "", ""},
        {"中\u3000文", "中\u3000文", "中文"},
        {"\u3001", "\u3001", "\u3001"},  // the ideographic comma is not a blank
        {"", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(trim(c.typed), c.trimmed);
        EXPECT_EQ(withoutBlanks(c.typed), c.without);
    }
}

TEST(Blanks, TypedNumbersReadFullWidthAsAscii) {
    struct Case {
        const char* typed;
        const char* read;
    } cases[] = {
        {"１０", "10"},
        {"３．２", "3.2"},
        {"－０．５", "-0.5"},
        {"＋７", "+7"},
        {"１ｅ－３", "1e-3"},
        {"1\u30000", "10"},
        {" 1 2 ", "12"},
        {"３，２", "3,2"},  // a decimal comma stays one, for the check to name
        {"3。2", "3。2"},   // the ideographic full stop is not a point
        {"abc", "abc"},
        {"\xff"
         "1",
         "\xff"
         "1"},  // a stray byte stays as it is
    };
    for (const auto& c : cases) EXPECT_EQ(typedNumber(c.typed), c.read) << c.typed;
}

}  // namespace
}  // namespace aq
