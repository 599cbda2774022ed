#pragma once
// Parses formula text straight into the form the evaluator walks: numbers
// already read, operators told apart. The grammar is wider than what the
// evaluator computes, so that unsupported constructs fail with their own
// message instead of a bare syntax error.
#include <string>
#include <string_view>
#include <vector>

#include "calc/decimal.h"

namespace aq {

enum class FormulaOperator { Add, Subtract, Multiply, Divide, Power, Unknown };

// Defined by the evaluator, which fills FormulaNode::function.
struct FormulaFunction;

struct FormulaNode {
    enum class Kind { Number, Identifier, String, Unary, Binary, Call, Member, Array, Conditional, Compound };
    Kind kind = Kind::Number;
    std::string text;                               // name, operator; a call's callee name in lower case
    Decimal value;                                  // Number
    FormulaOperator op = FormulaOperator::Unknown;  // Binary
    const FormulaFunction* function = nullptr;      // Call
    std::vector<FormulaNode> children;
    int height = 1;  // longest path to a leaf, bounded by the parser
};

// Throws CalcError naming the offending character and its position.
FormulaNode parseFormula(std::string_view text);

}  // namespace aq
