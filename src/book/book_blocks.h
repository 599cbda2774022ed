#pragma once
// A filled book read back as the lines and tables a document typesets.
#include <string>
#include <string_view>
#include <vector>

namespace aq {

// A table is a run of at least two lines that each split, at runs of two or
// more spaces, into the same number (three or more) of cells; its first line
// is the header. Every other line is a line of its own, spaces kept, since
// formula continuation lines align by them.
struct BookBlock {
    std::string line;                            // when rows is empty
    std::vector<std::vector<std::string>> rows;  // a table, header first
    bool isTable() const { return !rows.empty(); }
};

std::vector<BookBlock> bookBlocks(std::string_view text);

// The cells of one table line; empty when the line cannot be a table row
// (it starts with a blank, or has fewer than three cells). Every further
// pair of spaces in a run stands for an empty cell, as a blank value leaves it.
std::vector<std::string> tableCells(std::string_view line);

// Characters XML 1.0 and PDF text cannot carry (C0 controls but tab) removed,
// tabs as four spaces, a "\r" before "\n" dropped.
std::string printableLine(std::string_view line);

}  // namespace aq
