#include <nlohmann/json.hpp>

#include <iostream>

#include "calc/errors.h"
#include "calc/options.h"
#include "calc/units.h"
#include "cli/commands.h"
#include "cli/options_arg.h"

namespace aq::cli {

int cmdConvert(int argc, char** argv) {
    int exitCode = 0;
    struct Args {
        std::string kind, unit, value, options;
    };
    auto args = std::make_shared<Args>();
    CLI::App app{"Convert a flow or a pressure to every unit", "convert"};
    CLI::App* sub = &app;
    sub->add_option("kind", args->kind, "flow or pressure")->required()->check(CLI::IsMember({"flow", "pressure"}));
    sub->add_option("unit", args->unit, "Unit of the value")->required();
    sub->add_option("value", args->value, "Decimal text")->required();
    sub->add_option("--options", args->options, "JSON object overriding option fields");
    if (auto status = parseArgs(app, argc, argv)) return *status;
    [&] {
        if (!args->options.empty()) {
            Options o = calcOptions();
            try {
                applyOptionsJson(o, args->options);
            } catch (const std::exception& e) {
                exitCode = fail(e.what());
                return;
            }
            setCalcOptions(o);
        }
        nlohmann::ordered_json out;
        if (args->kind == "flow") {
            try {
                FlowRecord r = convertFlow(args->unit, args->value);
                out = {{"S_ls", r.S_ls}, {"S_lm", r.S_lm}, {"S_m3h", r.S_m3h}, {"S_m3s", r.S_m3s}};
            } catch (const CalcError& e) {
                exitCode = fail(e.what());
                return;
            }
        } else {
            auto r = convertPressure(args->unit, args->value);
            if (!r) {
                std::cout << "null\n";
                exitCode = 1;
                return;
            }
            out = {{"S_mpa", r->S_mpa}, {"S_mh2o", r->S_mh2o},     {"S_mmh2o", r->S_mmh2o}, {"S_kpa", r->S_kpa},
                   {"S_pa", r->S_pa},   {"S_kgfcm2", r->S_kgfcm2}, {"S_bar", r->S_bar},     {"S_psi", r->S_psi}};
        }
        std::cout << out.dump() << '\n';
    }();
    return exitCode;
}

}  // namespace aq::cli
