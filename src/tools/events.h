#pragma once
// Events the core pushes to the page ("toast", "tool:view", "navigate", ...).
// The host forwards them over its bridge; tests collect them.
#include <functional>
#include <string>
#include <nlohmann/json.hpp>

namespace aq {

using EventSink = std::function<void(const std::string& name, const nlohmann::json& payload)>;

}  // namespace aq
