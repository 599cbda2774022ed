#pragma once
// The water-use norm tables of the demand tools (daily demand, hot water):
// one row a use (id, building, use, unit, highest-day norm, average-day norm,
// hours, Kh), kept in the session's local record under "norms". The form
// picks a building, then one of its uses, whose norm, hours and Kh fill the
// entry fields; each field's "hint" key keeps the table's range.
#include <string>
#include <nlohmann/json.hpp>

namespace aq {

struct ToolSession;

// Keeps the rows of `item` wide enough to read; toasts `error` when none is.
void loadNorms(ToolSession& s, const nlohmann::json& data, const char* item, const char* error);
// The kept rows; none before the tables arrive.
const nlohmann::json& norms(const ToolSession& s);

// Distinct buildings in order of first appearance, each valued by the
// position (from 1) of its first row.
nlohmann::ordered_json buildingOptions(const ToolSession& s);
// The uses of the building named in "S_建筑类型", valued by their ids.
nlohmann::ordered_json useOptions(const ToolSession& s);

// The reactions to "I_用水类型id" and "I_建筑类型id"; `normKey` is the
// field the use's highest-day norm goes to. An id not listed changes nothing.
void applyUseType(ToolSession& s, const char* normKey);
void applyBuilding(ToolSession& s, const char* normKey);
// Chooses the first building, when there is one.
void chooseFirstBuilding(ToolSession& s, const char* normKey);

}  // namespace aq
