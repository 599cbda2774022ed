#include <nlohmann/json.hpp>

#include <iostream>

#include "calc/units.h"
#include "cli/commands.h"

namespace aq::cli {

int cmdDensity(int argc, char** argv) {
    int exitCode = 0;
    struct Args {
        std::string rows, t;
    };
    auto args = std::make_shared<Args>();
    CLI::App app{"Density of pure water at a temperature", "density"};
    CLI::App* sub = &app;
    sub->add_option("--rows", args->rows, "JSON list of {\"FTemp\":…, \"FDensity\":…}")->required();
    sub->add_option("--t", args->t, "Temperature in °C")->required();
    if (auto status = parseArgs(app, argc, argv)) return *status;
    [&] {
        nlohmann::json rows;
        try {
            rows = nlohmann::json::parse(args->rows);
        } catch (const std::exception& e) {
            exitCode = fail(e.what());
            return;
        }
        const Outcome<std::string> r = waterDensityAt(rows, args->t);
        nlohmann::ordered_json out;
        if (r) {
            out["density"] = *r;
        } else {
            out["density"] = 0;
            exitCode = 1;
        }
        out["error"] = r.error();
        std::cout << out.dump() << '\n';
    }();
    return exitCode;
}

}  // namespace aq::cli
