#pragma once
// The calculation-book template language: placeholders "<--name-->", blocks
// "<--X开始-->…<--X结束-->" repeated or deleted, row numbers "<--*-->".
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include <nlohmann/json.hpp>

namespace aq {

struct BookOptions {
    std::vector<std::pair<std::string, int>> repeat;          // block → row count
    std::vector<std::pair<std::string, std::string>> remove;  // block → "DeleteAll" | "DeleteSignOnly"
    std::vector<std::pair<std::string, int>> special;         // key fragment → decimal places
    // Key fragments printed as stored, never rounded nor padded: counts,
    // sizes, typed inputs and table values ("36", not "36.00").
    std::vector<std::string> asStored;
    // Key fragment → at least this many significant digits, no trailing zeros:
    // intermediates that a later line of the book computes with.
    std::vector<std::pair<std::string, int>> digits;
};

// Fills from the form state record as it is now; placeholders whose value is
// null stay in the text (and a diagnostic is logged).
std::string fillCalcBook(std::string_view tpl, const nlohmann::ordered_json& state, const BookOptions& options = {});

}  // namespace aq
