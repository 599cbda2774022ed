#include <iostream>

#include "calc/errors.h"
#include "calc/evaluator.h"
#include "calc/options.h"
#include "cli/commands.h"

namespace aq::cli {

int cmdEval(int argc, char** argv) {
    int exitCode = 0;
    struct Args {
        std::string formula;
        int precision = 20;
        int rounding = 4;
    };
    auto args = std::make_shared<Args>();
    CLI::App app{"Evaluate a formula and print its decimal text", "eval"};
    CLI::App* sub = &app;
    sub->add_option("formula", args->formula, "Formula text")->required();
    sub->add_option("--precision", args->precision, "Significant digits")->capture_default_str();
    sub->add_option("--rounding", args->rounding, "Rounding mode 0-8")->capture_default_str();
    if (auto status = parseArgs(app, argc, argv)) return *status;
    [&] {
        Options o = calcOptions();
        o.decimalPrecision = args->precision;
        o.decimalRounding = args->rounding;
        setCalcOptions(o);
        try {
            std::cout << evaluateFormula(args->formula) << '\n';
        } catch (const CalcError& e) {
            exitCode = fail(e.what());
        }
    }();
    return exitCode;
}

}  // namespace aq::cli
