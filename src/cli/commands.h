#pragma once
// Subcommands of aqualith-calc: each parses its own arguments (argv[0] is the
// subcommand's name) and prints to standard output; the result is the exit status.
#include <CLI/CLI.hpp>

#include <optional>
#include <string>

namespace aq::cli {

using CommandFn = int (*)(int argc, char** argv);

int cmdEval(int argc, char** argv);
int cmdFormat(int argc, char** argv);
int cmdInterp(int argc, char** argv);
int cmdConvert(int argc, char** argv);
int cmdDensity(int argc, char** argv);
int cmdTool(int argc, char** argv);

// Prints "error: MESSAGE" and returns the failure status.
int fail(const std::string& message);

// Parses argv into app; on failure returns the exit status to end with.
std::optional<int> parseArgs(CLI::App& app, int argc, char** argv);

}  // namespace aq::cli
