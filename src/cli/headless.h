#pragma once
// One tool session run without a page: the reference data of a data folder,
// a local store, and a list of user actions.
#include <filesystem>
#include <string>
#include <vector>
#include <nlohmann/json.hpp>

namespace aq {

struct HeadlessRequest {
    int id = 0;
    std::filesystem::path dataDir;  // empty: the copy built into the program
    std::filesystem::path storePath = ":memory:";
    nlohmann::json state;    // laid over the form after opening; null: nothing
    nlohmann::json options;  // option fields; null: the stored or default options
    std::vector<std::string> actions;
};

// {"state","result","computed","toasts","book","view"}. Throws
// std::invalid_argument for an unknown tool, action or malformed argument.
nlohmann::ordered_json runHeadless(const HeadlessRequest& request);

// The actions runHeadless understands, one per line, for --help.
std::string headlessActionsHelp();

}  // namespace aq
