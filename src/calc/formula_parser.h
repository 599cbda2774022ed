#pragma once
// Parses formula text into a tree. The grammar is wider than what the
// evaluator computes, so that unsupported constructs fail with their own
// message instead of a bare syntax error.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace aq {

struct FormulaNode {
    enum class Kind { Number, Identifier, String, Unary, Binary, Call, Member, Array, Conditional, Compound };
    Kind kind;
    std::string text;  // number text, name, operator
    std::vector<std::unique_ptr<FormulaNode>> children;
    int height = 1;  // longest path to a leaf, bounded by the parser
};

using FormulaTree = std::unique_ptr<FormulaNode>;

// Throws CalcError naming the offending character and its position.
FormulaTree parseFormula(std::string_view text);

}  // namespace aq
