#pragma once
// Reading members of store records written by any program version: a member
// of an unexpected type leaves the field as it was.
#include <string>
#include <nlohmann/json.hpp>

namespace aq {

// Text of a string, a number or a flag; false for other types.
bool readText(const nlohmann::json& value, std::string& field);
// A flag; numbers count as set when not zero.
bool readFlag(const nlohmann::json& value, bool& field);
// A whole number within int range.
bool readInt(const nlohmann::json& value, int& field);

}  // namespace aq
