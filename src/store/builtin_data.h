#pragma once
// The reference tables and calculation-book templates built into the program,
// so that every tool works on a first start without the service.
#include <cstddef>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace aq {

struct BuiltinFile {
    const char* path;  // relative to the data folder: "reference/pipe.json", "calcbook/01001.txt"
    const unsigned char* bytes;
    std::size_t size;
};

// The data folder's files as they were when the program was built.
const std::vector<BuiltinFile>& builtinFiles();

// Every built-in item under its key, in the form the service delivers it
// (see loadReferenceData). Built once, on first use.
const nlohmann::json& builtinReferenceData();

}  // namespace aq
