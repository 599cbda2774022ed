#pragma once
#include <map>
#include <nlohmann/json.hpp>
#include <string>

namespace aq::gw {

// Each reference item serialised once, so a request only splices text.
std::map<std::string, std::string> serialiseReferenceData(const nlohmann::json& items);

}  // namespace aq::gw
