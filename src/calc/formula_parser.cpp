#include "calc/formula_parser.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "calc/errors.h"

namespace aq {

namespace {

// Deep nesting would exhaust the stack in the recursive parser and evaluator.
constexpr int kMaxDepth = 400;

struct BinaryOp {
    std::string_view op;
    int precedence;
};

// Longest operators first so that "**" wins over "*". binaryOp() names some by index.
constexpr std::array<BinaryOp, 22> kBinaryOps{{
    {"===", 6}, {"!==", 6}, {">>>", 8}, {"**", 11}, {"||", 1}, {"??", 1}, {"&&", 2}, {"==", 6},
    {"!=", 6},  {"<=", 7},  {">=", 7},  {"<<", 8},  {">>", 8}, {"|", 3},  {"^", 4},  {"&", 5},
    {"<", 7},   {">", 7},   {"+", 9},   {"-", 9},   {"*", 10}, {"/", 10},
}};
static_assert(kBinaryOps[3].op == "**" && kBinaryOps[18].op == "+" && kBinaryOps[19].op == "-" &&
              kBinaryOps[20].op == "*" && kBinaryOps[21].op == "/");
constexpr BinaryOp kModulo{"%", 10};

using Node = FormulaNode;
using Kind = FormulaNode::Kind;

// Bounds the tree's height, which the recursive evaluation and destruction
// rely on; left-leaning chains such as 1+1+…+1 grow it without recursion.
void finish(Node& n) {
    int h = 0;
    for (const auto& c : n.children) h = std::max(h, c.height);
    n.height = h + 1;
    if (n.height > kMaxDepth) throw CalcError("语法错误：公式嵌套过深");
}

Node make(Kind k, std::string text = {}) {
    Node n;
    n.kind = k;
    n.text = std::move(text);
    return n;
}

// A number written in the text is read as a double, as the tools expect.
// Up to 15 significant digits in the normal range the double's shortest text
// is the number itself, so the trip through the double is skipped.
Decimal literal(const std::string& text) {
    if (auto d = Decimal::parse(text);
        d && d->digitCount() <= 15 && d->scientificExponent() > -300 && d->scientificExponent() < 300)
        return std::move(*d);
    return Decimal::fromDouble(std::strtod(text.c_str(), nullptr));
}

FormulaOperator operatorOf(std::string_view op) {
    if (op == "+") return FormulaOperator::Add;
    if (op == "-") return FormulaOperator::Subtract;
    if (op == "*") return FormulaOperator::Multiply;
    if (op == "/") return FormulaOperator::Divide;
    if (op == "**") return FormulaOperator::Power;
    return FormulaOperator::Unknown;
}

std::string lowerAscii(std::string s) {
    for (char& ch : s)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return s;
}

bool isIdentStart(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$' || c >= 0x80;
}
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

class Parser {
public:
    explicit Parser(std::string_view s) : s_(s) {}

    Node parse() {
        std::vector<Node> items;
        skipSpace();
        if (atEnd()) throw CalcError("语法错误：公式为空");
        while (!atEnd()) {
            if (peek() == ';' || peek() == ',') {
                ++i_;
                skipSpace();
                continue;
            }
            items.push_back(expression());
            skipSpace();
            if (!atEnd() && peek() != ';' && peek() != ',') {
                // Two expressions side by side, as in "1 2".
                if (!startsPrimary()) unexpected();
            }
        }
        if (items.size() == 1) return std::move(items[0]);
        auto c = make(Kind::Compound);
        c.children = std::move(items);
        finish(c);
        return c;
    }

private:
    std::string_view s_;
    size_t i_ = 0;
    int depth_ = 0;

    struct DepthGuard {
        Parser& p;
        explicit DepthGuard(Parser& parser) : p(parser) {
            if (++p.depth_ > kMaxDepth) throw CalcError("语法错误：公式嵌套过深");
        }
        ~DepthGuard() { --p.depth_; }
    };

    bool atEnd() const { return i_ >= s_.size(); }
    unsigned char peek(size_t off = 0) const {
        return i_ + off < s_.size() ? static_cast<unsigned char>(s_[i_ + off]) : 0;
    }

    void skipSpace() {
        while (!atEnd() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) ++i_;
    }

    // 1-based position in characters (UTF-8 code points) of byte offset i.
    size_t position(size_t byteOffset) const {
        size_t n = 0;
        for (size_t k = 0; k < byteOffset && k < s_.size(); ++k)
            if ((static_cast<unsigned char>(s_[k]) & 0xC0) != 0x80) ++n;
        return n + 1;
    }

    [[noreturn]] void unexpected() const {
        if (atEnd()) {
            throw CalcError("语法错误：公式在第" + std::to_string(position(i_)) + "个字符处意外结束");
        }
        size_t len = 1;
        unsigned char c = peek();
        if (c >= 0xF0) len = 4;
        else if (c >= 0xE0) len = 3;
        else if (c >= 0xC0) len = 2;
        std::string ch(s_.substr(i_, len));
        throw CalcError("语法错误：第" + std::to_string(position(i_)) + "个字符“" + ch + "”无法识别");
    }

    void expect(char c) {
        skipSpace();
        if (atEnd() || peek() != static_cast<unsigned char>(c)) unexpected();
        ++i_;
    }

    bool startsPrimary() const {
        unsigned char c = peek();
        return isDigit(c) || c == '.' || isIdentStart(c) || c == '(' || c == '[' || c == '"' || c == '\'';
    }

    const BinaryOp* binaryOp() {
        skipSpace();
        // The arithmetic operators and closing marks settle on their first characters.
        switch (peek()) {
            case '+':
                return &kBinaryOps[18];
            case '-':
                return &kBinaryOps[19];
            case '*':
                return peek(1) == '*' ? &kBinaryOps[3] : &kBinaryOps[20];
            case '/':
                return &kBinaryOps[21];
            case ')':
            case ',':
            case ';':
            case ']':
            case 0:
                return nullptr;
            default:
                break;
        }
        for (const auto& b : kBinaryOps) {
            if (static_cast<unsigned char>(b.op[0]) != peek()) continue;
            if (s_.substr(i_, b.op.size()) == b.op) {
                // "=" alone is assignment, which the grammar has not.
                return &b;
            }
        }
        if (peek() == '%') return &kModulo;
        return nullptr;
    }

    Node expression() {
        DepthGuard g(*this);
        Node test = binary();
        skipSpace();
        if (peek() == '?' && peek(1) != '?') {
            ++i_;
            auto cond = make(Kind::Conditional);
            cond.children.push_back(std::move(test));
            cond.children.push_back(expression());
            expect(':');
            cond.children.push_back(expression());
            finish(cond);
            return cond;
        }
        return test;
    }

    // Precedence climbing; "**" is right-associative.
    Node binary(int minPrec = 1) {
        DepthGuard g(*this);
        Node left = unary();
        for (;;) {
            const BinaryOp* op = binaryOp();
            if (!op || op->precedence < minPrec) return left;
            i_ += op->op.size();
            int next = op->op == "**" ? op->precedence : op->precedence + 1;
            Node right = binary(next);
            auto n = make(Kind::Binary, std::string(op->op));
            n.op = operatorOf(op->op);
            n.children.reserve(2);
            n.children.push_back(std::move(left));
            n.children.push_back(std::move(right));
            finish(n);
            left = std::move(n);
        }
    }

    Node unary() {
        DepthGuard g(*this);
        skipSpace();
        unsigned char c = peek();
        if (c == '-' || c == '+' || c == '!' || c == '~') {
            ++i_;
            auto n = make(Kind::Unary, std::string(1, static_cast<char>(c)));
            n.children.push_back(unary());
            finish(n);
            return n;
        }
        return postfix(primary());
    }

    Node postfix(Node n) {
        for (;;) {
            skipSpace();
            unsigned char c = peek();
            if (c == '.') {
                ++i_;
                skipSpace();
                if (!isIdentStart(peek())) unexpected();
                auto m = make(Kind::Member);
                m.children.push_back(std::move(n));
                m.children.push_back(make(Kind::Identifier, identifier()));
                n = std::move(m);
            } else if (c == '[') {
                ++i_;
                auto m = make(Kind::Member);
                m.children.push_back(std::move(n));
                m.children.push_back(expression());
                expect(']');
                n = std::move(m);
            } else if (c == '(') {
                ++i_;
                auto call = make(Kind::Call);
                if (n.kind == Kind::Identifier) call.text = lowerAscii(n.text);
                call.children.push_back(std::move(n));
                arguments(')', call.children);
                n = std::move(call);
            } else {
                return n;
            }
            finish(n);
        }
    }

    void arguments(char close, std::vector<Node>& out) {
        skipSpace();
        if (peek() == static_cast<unsigned char>(close)) {
            ++i_;
            return;
        }
        for (;;) {
            out.push_back(expression());
            skipSpace();
            if (peek() == ',') {
                ++i_;
                continue;
            }
            if (peek() == static_cast<unsigned char>(close)) {
                ++i_;
                return;
            }
            unexpected();
        }
    }

    std::string identifier() {
        size_t start = i_;
        while (!atEnd() && (isIdentStart(peek()) || isDigit(peek()))) ++i_;
        return std::string(s_.substr(start, i_ - start));
    }

    Node number() {
        size_t start = i_;
        while (isDigit(peek())) ++i_;
        if (peek() == '.') {
            ++i_;
            while (isDigit(peek())) ++i_;
        }
        if (peek() == 'e' || peek() == 'E') {
            size_t save = i_;
            ++i_;
            if (peek() == '+' || peek() == '-') ++i_;
            if (!isDigit(peek())) {
                i_ = save + 1;
                if (peek() == '+' || peek() == '-') ++i_;
                unexpected();
            }
            while (isDigit(peek())) ++i_;
        }
        // "1a" or "1.2.3": a number runs straight into something else.
        if (isIdentStart(peek()) || peek() == '.') unexpected();
        auto n = make(Kind::Number, std::string(s_.substr(start, i_ - start)));
        n.value = literal(n.text);
        return n;
    }

    Node string() {
        char quote = static_cast<char>(peek());
        size_t start = ++i_;
        while (!atEnd() && s_[i_] != quote) {
            if (s_[i_] == '\\') ++i_;
            ++i_;
        }
        if (atEnd()) unexpected();
        auto n = make(Kind::String, std::string(s_.substr(start, i_ - start)));
        ++i_;
        return n;
    }

    Node primary() {
        skipSpace();
        unsigned char c = peek();
        if (isDigit(c) || (c == '.' && isDigit(peek(1)))) return number();
        if (isIdentStart(c)) return make(Kind::Identifier, identifier());
        if (c == '"' || c == '\'') return string();
        if (c == '(') {
            ++i_;
            skipSpace();
            if (peek() == ')') unexpected();
            Node inner = expression();
            skipSpace();
            if (peek() == ',' || peek() == ';') {
                // "(1, 2)" is a sequence, like several expressions in one text.
                auto seq = make(Kind::Compound);
                seq.children.push_back(std::move(inner));
                while (peek() == ',' || peek() == ';') {
                    ++i_;
                    seq.children.push_back(expression());
                    skipSpace();
                }
                finish(seq);
                inner = std::move(seq);
            }
            expect(')');
            return inner;
        }
        if (c == '[') {
            ++i_;
            auto arr = make(Kind::Array);
            arguments(']', arr.children);
            finish(arr);
            return arr;
        }
        unexpected();
    }
};

}  // namespace

Node parseFormula(std::string_view text) { return Parser(text).parse(); }

}  // namespace aq
