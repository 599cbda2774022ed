#include <iostream>

#include "calc/errors.h"
#include "calc/format.h"
#include "cli/commands.h"

namespace aq::cli {

int cmdFormat(int argc, char** argv) {
    int exitCode = 0;
    struct Args {
        std::string value;
        std::optional<int> dp, sd;
        std::string keep;
    };
    auto args = std::make_shared<Args>();
    CLI::App app{"Print the display text of a decimal value", "format"};
    CLI::App* sub = &app;
    sub->add_option("value", args->value, "Decimal text")->required();
    sub->add_option("--dp", args->dp, "Decimal places");
    sub->add_option("--sd", args->sd, "Least significant digits");
    sub->add_option("--keep", args->keep, "Keep trailing zeros")->check(CLI::IsMember({"true", "false"}));
    if (auto status = parseArgs(app, argc, argv)) return *status;
    [&] {
        FormatOverrides o;
        o.decimalPlaces = args->dp;
        o.significantDigits = args->sd;
        if (!args->keep.empty()) o.keepTrailingZeros = args->keep == "true";
        try {
            std::cout << formatNumber(args->value, o) << '\n';
        } catch (const CalcError& e) {
            exitCode = fail(e.what());
        }
    }();
    return exitCode;
}

}  // namespace aq::cli
