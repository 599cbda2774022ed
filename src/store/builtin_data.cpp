#include "store/builtin_data.h"

#include "store/reference_data.h"

namespace aq {

const nlohmann::json& builtinReferenceData() {
    static const nlohmann::json items = [] {
        nlohmann::json out = nlohmann::json::object();
        for (const auto& f : builtinFiles())
            addReferenceFile(out, f.path, std::string(reinterpret_cast<const char*>(f.bytes), f.size));
        return out;
    }();
    return items;
}

}  // namespace aq
