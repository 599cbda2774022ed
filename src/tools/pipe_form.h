#pragma once
// The material and diameter drop-downs the pipe tools share, kept in the
// session's local record: "materials" (the tool's rows of the pipe table),
// "row" (the current material), "diameters" and "inner" (columns 5 and 6).
#include <string>
#include <vector>
#include <nlohmann/json.hpp>

#include "calc/pipes.h"

namespace aq {

struct ToolSession;

std::string cellText(const nlohmann::json& cell);
std::vector<std::string> splitBar(const std::string& text);

// Keeps the rows of `kind`; toasts "出错：获取管道数据失败！" when the table is
// missing or empty.
void loadPipeRows(ToolSession& s, const nlohmann::json& data, const char* kind);
// The material row with that id, or null.
const nlohmann::json* findPipeRow(const ToolSession& s, long long id);
long long firstPipeId(const ToolSession& s);
// Makes `row` the current material: symbol and both diameter lists.
void usePipeRow(ToolSession& s, const nlohmann::json& row);
// The diameter reaction: inner and listed diameter at the position.
void applyDiameter(ToolSession& s, long long position);
// The material reaction: `coefKey` from `coefColumn`, then the first diameter.
void materialReaction(ToolSession& s, int coefColumn, const std::string& coefKey);
std::string listedDiameter(const ToolSession& s, long long position);

nlohmann::ordered_json materialOptions(const ToolSession& s);
nlohmann::ordered_json diameterOptions(const ToolSession& s);
std::string materialName(const ToolSession& s, long long id);

// Value/text lists as [[value, text], …] and the text of a value ("" if absent).
nlohmann::ordered_json optionsOf(const std::vector<ListOption>& list);
std::string textOf(const std::vector<ListOption>& list, long long value);

}  // namespace aq
