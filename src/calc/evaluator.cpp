#include "calc/evaluator.h"

#include <gmp.h>

#include <cstdlib>
#include <random>

#include "calc/decimal_internal.h"
#include "calc/errors.h"
#include "calc/formula_parser.h"
#include "calc/options.h"

namespace aq {

namespace {

using Node = FormulaNode;
using Kind = FormulaNode::Kind;
using Args = std::vector<Decimal>;

struct Env {
    const std::map<std::string, std::string>& variables;
    Context ctx;
};

enum class Arity { Exactly, AtLeast };

struct Function {
    std::string_view name;
    Arity arity;
    size_t count;
    std::string_view countMessage;
    Decimal (*apply)(const Args&, const Context&);
};

struct RandState {
    gmp_randstate_t s;
    RandState() {
        gmp_randinit_default(s);
        std::random_device dev;
        gmp_randseed_ui(s, (static_cast<unsigned long>(dev()) << 32) ^ dev());
    }
    RandState(const RandState&) = delete;
    RandState& operator=(const RandState&) = delete;
    ~RandState() { gmp_randclear(s); }
};

Decimal randomValue(const Context& ctx) {
    static thread_local RandState state;
    Mpz bound, r;
    pow10(bound, static_cast<uint64_t>(ctx.precision));
    mpz_urandomm(r, state.s, bound);
    return Decimal::fromParts(false, r, -ctx.precision);
}

Decimal extreme(const Args& a, const Context& ctx, bool wantMax) {
    Decimal best = a[0];
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].isNaN()) return a[i];
        if (wantMax ? a[i] > best : a[i] < best) best = a[i];
    }
    return round(best, ctx);
}

Decimal signValue(const Decimal& x) {
    if (x.isNaN()) return x;
    if (x.isZero()) return x;
    return Decimal::fromInt(x.isNegative() ? -1 : 1);
}

const Function kFunctions[] = {
    {"ln", Arity::Exactly, 1, "ln函数需要一个参数",
     [](const Args& a, const Context& c) { return naturalLog(a[0], c); }},
    {"lg", Arity::Exactly, 1, "lg函数需要c参数", [](const Args& a, const Context& c) { return log10(a[0], c); }},
    {"log", Arity::Exactly, 2, "log函数需要两个参数",
     [](const Args& a, const Context& c) { return logBase(a[0], a[1], c); }},
    {"sqrt", Arity::Exactly, 1, "sqrt函数需要一个参数",
     [](const Args& a, const Context& c) { return squareRoot(a[0], c); }},
    {"sqr", Arity::Exactly, 1, "sqr函数需要一个参数",
     [](const Args& a, const Context& c) { return multiply(a[0], a[0], c); }},
    {"abs", Arity::Exactly, 1, "abs函数需要一个参数",
     [](const Args& a, const Context& c) { return round(a[0].abs(), c); }},
    {"sin", Arity::Exactly, 1, "sin函数需要一个参数", [](const Args& a, const Context& c) { return sine(a[0], c); }},
    {"cos", Arity::Exactly, 1, "cos函数需要一个参数", [](const Args& a, const Context& c) { return cosine(a[0], c); }},
    {"tan", Arity::Exactly, 1, "tan函数需要一个参数", [](const Args& a, const Context& c) { return tangent(a[0], c); }},
    {"asin", Arity::Exactly, 1, "asin函数需要一个参数",
     [](const Args& a, const Context& c) { return arcSine(a[0], c); }},
    {"acos", Arity::Exactly, 1, "acos函数需要一个参数",
     [](const Args& a, const Context& c) { return arcCosine(a[0], c); }},
    {"atan", Arity::Exactly, 1, "atan函数需要一个参数",
     [](const Args& a, const Context& c) { return arcTangent(a[0], c); }},
    {"max", Arity::AtLeast, 2, "max函数需要至少两个参数",
     [](const Args& a, const Context& c) { return extreme(a, c, true); }},
    {"min", Arity::AtLeast, 2, "min函数需要至少两个参数",
     [](const Args& a, const Context& c) { return extreme(a, c, false); }},
    {"ceil", Arity::Exactly, 1, "ceil函数需要一个参数",
     [](const Args& a, const Context& c) { return round(a[0].ceil(), c); }},
    {"floor", Arity::Exactly, 1, "floor函数需要一个参数",
     [](const Args& a, const Context& c) { return round(a[0].floor(), c); }},
    {"sign", Arity::Exactly, 1, "sign函数需要一个参数", [](const Args& a, const Context&) { return signValue(a[0]); }},
    {"exp", Arity::Exactly, 1, "exp函数需要一个参数",
     [](const Args& a, const Context& c) { return exponential(a[0], c); }},
    {"pow", Arity::Exactly, 2, "pow函数需要两个参数",
     [](const Args& a, const Context& c) { return power(a[0], a[1], c); }},
    {"random", Arity::Exactly, 0, "random函数不需要参数", [](const Args&, const Context& c) { return randomValue(c); }},
    {"pi", Arity::Exactly, 0, "pi函数不需要参数",
     [](const Args&, const Context& c) { return round(Decimal("3.14159265358979323846"), c); }},
    {"e", Arity::Exactly, 0, "e函数不需要参数",
     [](const Args&, const Context& c) { return round(Decimal("2.71828182845904523536"), c); }},
};

std::string lowerAscii(std::string s) {
    for (char& ch : s)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return s;
}

// A number written in the text is read as a double, as the tools expect.
// Up to 15 significant digits in the normal range the double's shortest text
// is the number itself, so the trip through the double is skipped.
Decimal literal(const std::string& text) {
    if (auto d = Decimal::parse(text);
        d && d->digitCount() <= 15 && d->scientificExponent() > -300 && d->scientificExponent() < 300)
        return *d;
    return Decimal::fromDouble(std::strtod(text.c_str(), nullptr));
}

Decimal eval(const Node& n, const Env& env);

Decimal call(const Node& n, const Env& env) {
    const Node& callee = *n.children[0];
    if (callee.kind != Kind::Identifier) throw CalcError("无法识别的语法: CallExpression");
    std::string name = lowerAscii(callee.text);
    const Function* fn = nullptr;
    for (const auto& f : kFunctions)
        if (f.name == name) fn = &f;
    if (!fn) throw CalcError("无法识别的函数: " + name);
    Args args;
    args.reserve(n.children.size() - 1);
    for (size_t i = 1; i < n.children.size(); ++i) args.push_back(eval(*n.children[i], env));
    bool ok = fn->arity == Arity::Exactly ? args.size() == fn->count : args.size() >= fn->count;
    if (!ok) throw CalcError(std::string(fn->countMessage));
    return fn->apply(args, env.ctx);
}

Decimal binary(const Node& n, const Env& env) {
    Decimal l = eval(*n.children[0], env);
    Decimal r = eval(*n.children[1], env);
    const std::string& op = n.text;
    if (op == "+") return add(l, r, env.ctx);
    if (op == "-") return subtract(l, r, env.ctx);
    if (op == "*") return multiply(l, r, env.ctx);
    if (op == "/") {
        if (r.isZero()) throw CalcError("除法运算分母不能为0！");
        return divide(l, r, env.ctx);
    }
    if (op == "**") return power(l, r, env.ctx);
    throw CalcError("无法识别的操作符" + op);
}

Decimal eval(const Node& n, const Env& env) {
    switch (n.kind) {
        case Kind::Number:
            return literal(n.text);
        case Kind::Identifier: {
            auto it = env.variables.find(n.text);
            if (it == env.variables.end()) throw CalcError("无效的变量:" + n.text);
            return Decimal(it->second);
        }
        case Kind::Unary: {
            Decimal v = eval(*n.children[0], env);
            if (n.text == "-") return Decimal::fromDouble(-v.toDouble());
            if (n.text == "+") return v;
            throw CalcError("无法识别的一元操作符: " + n.text);
        }
        case Kind::Binary:
            return binary(n, env);
        case Kind::Call:
            return call(n, env);
        case Kind::String:
            throw CalcError("无法识别的语法: Literal");
        case Kind::Member:
            throw CalcError("无法识别的语法: MemberExpression");
        case Kind::Array:
            throw CalcError("无法识别的语法: ArrayExpression");
        case Kind::Conditional:
            throw CalcError("无法识别的语法: ConditionalExpression");
        case Kind::Compound:
            throw CalcError("无法识别的语法: Compound");
    }
    throw CalcError("无法识别的语法: Unknown");
}

}  // namespace

Context evaluatorContext() {
    const Options& o = calcOptions();
    if (o.decimalPrecision < 1 || o.decimalPrecision > 10000)
        throw CalcError("计算精度设置无效：" + std::to_string(o.decimalPrecision));
    if (o.decimalRounding < 0 || o.decimalRounding > 8)
        throw CalcError("舍入方式设置无效：" + std::to_string(o.decimalRounding));
    return Context{o.decimalPrecision, static_cast<Rounding>(o.decimalRounding)};
}

std::string evaluateFormula(std::string_view formula, const std::map<std::string, std::string>& variables) {
    Env env{variables, evaluatorContext()};
    FormulaTree tree = parseFormula(formula);
    return eval(*tree, env).toString();
}

}  // namespace aq
