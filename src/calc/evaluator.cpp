#include "calc/evaluator.h"

#include <gmp.h>

#include <cstdlib>
#include <optional>
#include <random>
#include <string_view>

#include "calc/decimal_internal.h"
#include "calc/errors.h"
#include "calc/formula_cache.h"
#include "calc/formula_parser.h"
#include "calc/options.h"

namespace aq {

namespace {

using Node = FormulaNode;
using Kind = FormulaNode::Kind;
using Operator = FormulaOperator;
using Args = std::vector<Decimal>;

struct Env {
    const std::map<std::string, std::string>& variables;
    Context ctx;
};

}  // namespace

struct FormulaFunction {
    enum class Arity { Exactly, AtLeast };
    std::string_view name;
    Arity arity;
    size_t count;
    std::string_view countMessage;
    Decimal (*apply)(const Args&, const Context&);
};

namespace {

using Function = FormulaFunction;
using Arity = FormulaFunction::Arity;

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

struct Constant {
    const char* digits;
};
constexpr Constant kPi{"3.14159265358979323846"};
constexpr Constant kE{"2.71828182845904523536"};

// The constant rounded to the last context asked for; options rarely change.
Decimal constant(const Constant& k, const Context& ctx) {
    struct Rounded {
        const Constant* of = nullptr;
        Context ctx;
        Decimal value;
    };
    static thread_local Rounded last[2];
    Rounded& slot = last[&k == &kPi ? 0 : 1];
    if (slot.of != &k || slot.ctx.precision != ctx.precision || slot.ctx.rounding != ctx.rounding) {
        slot.value = round(Decimal(k.digits), ctx);
        slot.ctx = ctx;
        slot.of = &k;
    }
    return slot.value;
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
    {"pi", Arity::Exactly, 0, "pi函数不需要参数", [](const Args&, const Context& c) { return constant(kPi, c); }},
    {"e", Arity::Exactly, 0, "e函数不需要参数", [](const Args&, const Context& c) { return constant(kE, c); }},
};

// Calls are bound to their functions once, when the text is first read.
void bindFunctions(Node& n) {
    if (n.kind == Kind::Call && n.children[0].kind == Kind::Identifier)
        for (const auto& f : kFunctions)
            if (f.name == n.text) n.function = &f;
    for (auto& c : n.children) bindFunctions(c);
}

constexpr size_t kLongestCachedFormula = 512;

const Node& compiled(std::string_view formula, std::optional<Node>& uncached) {
    static thread_local FormulaCache cache;
    size_t h = FormulaCache::hash(formula);
    if (const Node* hit = cache.find(formula, h)) return *hit;
    Node s = parseFormula(formula);
    bindFunctions(s);
    if (formula.size() > kLongestCachedFormula) return uncached.emplace(std::move(s));
    return cache.insert(formula, h, std::move(s));
}

Decimal eval(const Node& n, const Env& env);

Decimal call(const Node& n, const Env& env) {
    if (n.children[0].kind != Kind::Identifier) throw CalcError("无法识别的语法: CallExpression");
    const Function* fn = n.function;
    if (!fn) throw CalcError("无法识别的函数: " + n.text);
    Args args;
    args.reserve(n.children.size() - 1);
    for (size_t i = 1; i < n.children.size(); ++i) args.push_back(eval(n.children[i], env));
    bool ok = fn->arity == Arity::Exactly ? args.size() == fn->count : args.size() >= fn->count;
    if (!ok) throw CalcError(std::string(fn->countMessage));
    return fn->apply(args, env.ctx);
}

Decimal apply(const Node& n, const Decimal& l, const Decimal& r, const Env& env) {
    switch (n.op) {
        case Operator::Add:
            return add(l, r, env.ctx);
        case Operator::Subtract:
            return subtract(l, r, env.ctx);
        case Operator::Multiply:
            return multiply(l, r, env.ctx);
        case Operator::Divide:
            if (r.isZero()) throw CalcError("除法运算分母不能为0！");
            return divide(l, r, env.ctx);
        case Operator::Power:
            return power(l, r, env.ctx);
        case Operator::Unknown:
            break;
    }
    throw CalcError("无法识别的操作符" + n.text);
}

// Numbers are used in place rather than copied; the left side is always
// evaluated first.
Decimal binary(const Node& n, const Env& env) {
    const Node& ln = n.children[0];
    const Node& rn = n.children[1];
    bool leftNumber = ln.kind == Kind::Number, rightNumber = rn.kind == Kind::Number;
    if (leftNumber && rightNumber) return apply(n, ln.value, rn.value, env);
    if (leftNumber) return apply(n, ln.value, eval(rn, env), env);
    if (rightNumber) return apply(n, eval(ln, env), rn.value, env);
    Decimal l = eval(ln, env);
    return apply(n, l, eval(rn, env), env);
}

Decimal eval(const Node& n, const Env& env) {
    switch (n.kind) {
        case Kind::Number:
            return n.value;
        case Kind::Identifier: {
            auto it = env.variables.find(n.text);
            if (it == env.variables.end()) throw CalcError("无效的变量:" + n.text);
            return Decimal(it->second);
        }
        case Kind::Unary: {
            Decimal v = eval(n.children[0], env);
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
    std::optional<Node> uncached;
    return eval(compiled(formula, uncached), env).toString();
}

}  // namespace aq
