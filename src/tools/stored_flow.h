#pragma once
// A flow lives in the form state under one key base, once per unit
// ("S_流量" → "S_流量_ls", "S_流量_m3h", …): the view and the book each read
// the unit they print, and a chained tool the unit it takes.
#include <span>
#include <string>
#include <string_view>
#include <nlohmann/json.hpp>

#include "calc/units.h"

namespace aq {

enum class FlowUnit { ls, lm, m3s, m3h };

// The units of a supply tool's flow: the user picks any of them for the results.
inline constexpr FlowUnit kSupplyFlowUnits[] = {FlowUnit::ls, FlowUnit::lm, FlowUnit::m3s, FlowUnit::m3h};
// The units of a drainage capacity or design flow: no one reads it per minute.
inline constexpr FlowUnit kDrainageFlowUnits[] = {FlowUnit::ls, FlowUnit::m3h, FlowUnit::m3s};

// base + "_ls" and the like.
std::string flowKey(std::string_view base, FlowUnit unit);

// Writes the units listed, in their order: a key the state lacks is appended,
// and saved forms keep that order. A numbered row's keys end in its number.
void storeFlow(nlohmann::ordered_json& st, std::string_view base, const FlowRecord& flow,
               std::span<const FlowUnit> units = kSupplyFlowUnits, std::string_view rowNumber = {});

}  // namespace aq
