#include <nlohmann/json.hpp>

#include <iostream>

#include "calc/interpolate.h"
#include "calc/json_number.h"
#include "cli/commands.h"

namespace aq::cli {

int cmdInterp(int argc, char** argv) {
    int exitCode = 0;
    struct Args {
        std::string points;
        std::string x;
    };
    auto args = std::make_shared<Args>();
    CLI::App app{"Interpolate linearly over points", "interp"};
    CLI::App* sub = &app;
    sub->add_option("--points", args->points, "JSON list of [x, y] pairs")->required();
    sub->add_option("--x", args->x, "Where to interpolate")->required();
    if (auto status = parseArgs(app, argc, argv)) return *status;
    [&] {
        std::vector<InterpPoint> points;
        try {
            auto list = nlohmann::json::parse(args->points);
            if (!list.is_array()) throw std::runtime_error("--points must be a JSON list");
            for (const auto& p : list) {
                if (!p.is_array() || p.size() != 2) throw std::runtime_error("each point must be [x, y]");
                auto x = jsonNumberText(p[0]), y = jsonNumberText(p[1]);
                if (!x || !y) throw std::runtime_error("point coordinates must be numbers or text");
                points.push_back({*x, *y});
            }
        } catch (const std::exception& e) {
            exitCode = fail(e.what());
            return;
        }
        const Outcome<std::string> r = interpolateLinear(points, args->x);
        nlohmann::ordered_json out;
        if (r) {
            out["Y"] = *r;
        } else {
            out["Y"] = 0;
            exitCode = 1;
        }
        out["error"] = r.error();
        std::cout << out.dump() << '\n';
    }();
    return exitCode;
}

}  // namespace aq::cli
