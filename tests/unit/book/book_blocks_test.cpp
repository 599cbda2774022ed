// Which lines of a filled book are read as a table, and how they split.
#include <gtest/gtest.h>

#include "book/book_blocks.h"

namespace aq {
namespace {

using Cells = std::vector<std::string>;

TEST(BookBlocks, TableCellsSplitAtTwoOrMoreSpaces) {
    struct Case {
        const char* line;
        Cells cells;
    } cases[] = {
        {"序号  管件名称  连接  管径", {"序号", "管件名称", "连接", "管径"}},
        {"1  90度 弯头  螺纹  DN25", {"1", "90度 弯头", "螺纹", "DN25"}},  // one space stays inside a cell
        {"1  弯头    DN25  2", {"1", "弯头", "", "DN25", "2"}},            // a blank value leaves four spaces
        {"1  弯头      DN25", {"1", "弯头", "", "", "DN25"}},
        {"1  弯头  DN25  ", {"1", "弯头", "DN25"}},       // trailing blanks end the row
        {"   = 1.2 L/s  = 4.3 m³/h  = 0.0012 m³/s", {}},  // a formula continuation
        {"管材：钢管  DN25", {}},                         // two cells are no table
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(tableCells(c.line), c.cells) << c.line;
}

TEST(BookBlocks, ARunOfLinesWithTheSameCellsIsOneTable) {
    auto blocks = bookBlocks(
        "二、已知条件\n"
        "序号  定额  户数\n"
        "1  200  10\n"
        "2  180  12\n"
        "合计  共计  22  多一格\n"
        "   = 22\n");
    ASSERT_EQ(blocks.size(), 4u);
    EXPECT_EQ(blocks[0].line, "二、已知条件");
    ASSERT_TRUE(blocks[1].isTable());
    EXPECT_EQ(blocks[1].rows, (std::vector<Cells>{{"序号", "定额", "户数"}, {"1", "200", "10"}, {"2", "180", "12"}}));
    EXPECT_FALSE(blocks[2].isTable());  // another width of row ends the table
    EXPECT_EQ(blocks[3].line, "   = 22");
}

TEST(BookBlocks, AHeaderWithoutRowsStaysALine) {
    auto blocks = bookBlocks("序号  定额  户数\n\n1  200  10\n");
    ASSERT_EQ(blocks.size(), 3u);
    for (const auto& b : blocks) EXPECT_FALSE(b.isTable());
}

TEST(BookBlocks, ControlCharactersGoAndTabsBecomeSpaces) {
    auto blocks = bookBlocks("a\tb\x01\x1f\r\nc");
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].line, "a    b");
    EXPECT_EQ(blocks[1].line, "c");
}

}  // namespace
}  // namespace aq
