// aqualith-launcher: what the desktop entry and scripts/run start. It runs
// the newest installed update, or the program installed next to it.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "host/launcher.h"
#include "store/product.h"

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    const fs::path base = (ec ? fs::path(argv[0]) : self).parent_path() / "aqualith";
    aq::LaunchOptions options;
    for (int i = 1; i < argc; ++i) options.args.emplace_back(argv[i]);
    options.failed = [](const aq::LaunchCandidate& c, int status) {
        std::fprintf(stderr, "aqualith-launcher: %s (%s) did not start (status %d); trying the previous version\n",
                     c.program.c_str(), c.version.c_str(), status);
    };
    const auto candidates = aq::launchCandidates(aq::defaultInstallRoot(), {std::string(aq::kProductVersion), base});
    return aq::launchNewest(candidates, options);
}
