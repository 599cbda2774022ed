// Reads the cases of gen_cases.mjs from standard input, computes each with the
// calculation core and compares the texts exactly. Exit status 1 on any
// difference.
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "calc/decimal.h"
#include "calc/errors.h"
#include "calc/evaluator.h"
#include "calc/options.h"

namespace {

using aq::Context;
using aq::Decimal;

std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> f;
    std::stringstream ss(line);
    std::string item;
    while (std::getline(ss, item, '\t')) f.push_back(item);
    return f;
}

std::string compute(const std::vector<std::string>& f, const Context& ctx) {
    const std::string& op = f[0];
    auto arg = [&](size_t i) { return Decimal(f[3 + i]); };
    if (op == "add") return aq::add(arg(0), arg(1), ctx).toString();
    if (op == "sub") return aq::subtract(arg(0), arg(1), ctx).toString();
    if (op == "mul") return aq::multiply(arg(0), arg(1), ctx).toString();
    if (op == "div") return aq::divide(arg(0), arg(1), ctx).toString();
    if (op == "round") return aq::round(arg(0), ctx).toString();
    if (op == "powi" || op == "pow") return aq::power(arg(0), arg(1), ctx).toString();
    if (op == "sqrt") return aq::squareRoot(arg(0), ctx).toString();
    if (op == "ln") return aq::naturalLog(arg(0), ctx).toString();
    if (op == "lg") return aq::log10(arg(0), ctx).toString();
    if (op == "log") return aq::logBase(arg(0), arg(1), ctx).toString();
    if (op == "exp") return aq::exponential(arg(0), ctx).toString();
    if (op == "sin") return aq::sine(arg(0), ctx).toString();
    if (op == "cos") return aq::cosine(arg(0), ctx).toString();
    if (op == "tan") return aq::tangent(arg(0), ctx).toString();
    if (op == "asin") return aq::arcSine(arg(0), ctx).toString();
    if (op == "acos") return aq::arcCosine(arg(0), ctx).toString();
    if (op == "atan") return aq::arcTangent(arg(0), ctx).toString();
    if (op == "fixed") return arg(0).toFixed(std::stoi(f[4]));
    if (op == "sd") return arg(0).toSignificantDigits(std::stoi(f[4])).toString();
    if (op == "eval") {
        aq::Options o;
        o.decimalPrecision = ctx.precision;
        o.decimalRounding = static_cast<int>(ctx.rounding);
        aq::setCalcOptions(o);
        return aq::evaluateFormula(f[3]);
    }
    throw std::runtime_error("unknown operation " + op);
}

}  // namespace

int main() {
    std::string line;
    long cases = 0, differences = 0;
    std::map<std::string, long> perOp;
    while (std::getline(std::cin, line)) {
        if (line.empty()) continue;
        auto f = split(line);
        if (f.size() < 5) {
            std::cerr << "malformed case: " << line << '\n';
            return 2;
        }
        ++cases;
        ++perOp[f[0]];
        Context ctx{std::stoi(f[1]), static_cast<aq::Rounding>(std::stoi(f[2]))};
        std::string got;
        try {
            got = compute(f, ctx);
        } catch (const std::exception& e) {
            got = std::string("error: ") + e.what();
        }
        if (got != f.back()) {
            if (++differences <= 25) std::cout << "DIFF " << line << "\t(ours: " << got << ")\n";
        }
    }
    std::cout << cases << " cases, " << differences << " differences;";
    for (const auto& [op, n] : perOp) std::cout << ' ' << op << '=' << n;
    std::cout << '\n';
    if (cases < 1) return 2;
    return differences == 0 ? 0 : 1;
}
