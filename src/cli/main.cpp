#include <iostream>
#include <string_view>

#include "cli/commands.h"

namespace aq::cli {

int fail(const std::string& message) {
    std::cout << "error: " << message << '\n';
    return 1;
}

std::optional<int> parseArgs(CLI::App& app, int argc, char** argv) {
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        return fail(e.what());
    }
    return std::nullopt;
}

}  // namespace aq::cli

namespace {

struct Command {
    std::string_view name;
    aq::cli::CommandFn run;
    std::string_view summary;
};

// One line per subcommand.
constexpr Command kCommands[] = {
    {"eval", aq::cli::cmdEval, "evaluate a formula"},
    {"format", aq::cli::cmdFormat, "display text of a decimal value"},
    {"interp", aq::cli::cmdInterp, "linear interpolation over points"},
    {"convert", aq::cli::cmdConvert, "flow or pressure in every unit"},
    {"density", aq::cli::cmdDensity, "density of pure water at a temperature"},
    {"tool", aq::cli::cmdTool, "run one tool headless"},
};

int usage() {
    std::cout << "usage: aqualith-calc COMMAND [ARGS...]\n";
    for (const auto& c : kCommands) std::cout << "  " << c.name << "\t" << c.summary << '\n';
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    std::string_view name = argv[1];
    for (const auto& c : kCommands)
        if (c.name == name) return c.run(argc - 1, argv + 1);
    if (name == "--help" || name == "-h") {
        usage();
        return 0;
    }
    return usage();
}
