#pragma once
// The service's reference items, read from the project's data folder.
#include <filesystem>
#include <string>
#include <nlohmann/json.hpp>

namespace aq {

// Every reference item under its key, type + "_" + param:
//   "datebase_<table>"  the table as a JSON array of rows (lists of cells),
//   "calcbook_<00000>"  the calculation-book template, percent-encoded text,
// exactly as the service delivers them. Throws std::runtime_error naming the
// file when the folder or a file cannot be read or parsed.
nlohmann::json loadReferenceData(const std::filesystem::path& dataDir);

// Adds the item of one file of a data folder, named by its folder and file:
// "reference/<table>.json" or "calcbook/<5 digits>.txt"; any other file is
// left out. Throws std::runtime_error naming `file` when its content is bad.
void addReferenceFile(nlohmann::json& items, const std::filesystem::path& file, const std::string& bytes);

}  // namespace aq
