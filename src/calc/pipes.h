#pragma once
// The shared pipe table ("datebase_pipe", rows read by column position) and the
// hydraulic helpers the pipe tools share. Every step is one evaluated formula
// with the numbers written in; results are decimal text.
#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

#include "calc/outcome.h"

namespace aq {

// Pipe row columns the program reads.
namespace pipecol {
inline constexpr int kId = 0;
inline constexpr int kName = 1;
inline constexpr int kSymbol = 3;
inline constexpr int kDiameters = 5;       // "|"-separated, ascending
inline constexpr int kInnerDiameters = 6;  // same count and order
inline constexpr int kHazenWilliams = 9;
inline constexpr int kManning = 12;
}  // namespace pipecol

struct ListOption {
    int value;
    std::string text;
};

const std::vector<ListOption>& supplySystemTypes();    // 101-115
const std::vector<ListOption>& drainageSystemTypes();  // 201-204
const std::vector<ListOption>& stackTypes();           // 1-19
const std::vector<ListOption>& buildingTypes();        // 1-10

// Rows of one kind, "pipe-supply" or "pipe-drainage", in table order; any other
// kind, or rows that are not a list, give an empty list.
nlohmann::json filterPipeTable(const nlohmann::json& rows, std::string_view kind);

// A row's cell as text (strings as they are, numbers as decimal text, else "").
std::string pipeCellText(const nlohmann::json& row, int column);
// A "|"-separated cell split into its items.
std::vector<std::string> pipeCellList(const nlohmann::json& row, int column);

struct SpeedRule {
    std::string rule;   // S_SpeedRule; empty for an unlisted system type
    bool good = false;  // B_IsGoodSpeed
};
// symbol: column 3 of the row (a text other than "DN" marks an outside diameter).
// Throws CalcError when the velocity is not a number.
SpeedRule checkVelocityRule(const nlohmann::json& symbol, std::string_view diameter, int systemType,
                            std::string_view velocity);

struct SupplyHeadLoss {
    std::string diameter;      // S_实际计算管径_mm
    std::string velocity;      // S_平均流速_ms
    std::string unitLossMpa;   // S_单位长度水头损失_mpam
    std::string alongLossMpa;  // S_沿程水头损失_mpa
    std::string localLossMpa;  // S_局部水头损失_mpa
    std::string totalLossMpa;  // S_全部水头损失_mpa
};
// Hazen-Williams; flow in m3/s, diameters in mm, length in m.
Outcome<SupplyHeadLoss> supplyPipeHeadLoss(std::string_view c, std::string_view flow, std::string_view diameter,
                                           std::string_view innerDiameter, std::string_view length,
                                           std::string_view localPercent, bool byInner);

struct OptimalDiameter {
    std::string diameter;  // S_最优管径_mm, a column-5 diameter
    std::string velocity;  // S_最优流速_ms
};
// The smallest diameter of the row whose velocity meets the system type's rule.
Outcome<OptimalDiameter> pickOptimalDiameter(const nlohmann::json& row, int systemType, std::string_view flow,
                                             bool byInner = true);

struct PartFilledFlow {
    std::string area;             // S_过水断面面积_m2
    std::string wettedPerimeter;  // S_湿周_m
    std::string hydraulicRadius;  // S_水力半径_m
    std::string velocity;         // S_平均流速_ms
    std::string flow;             // S_流量_m3s
};
// Manning flow of a part-filled circular pipe: diameter mm, slope per mille.
Outcome<PartFilledFlow> partFilledPipeFlow(std::string_view diameter, std::string_view fillRatio,
                                           std::string_view slope, std::string_view n);

struct DrainagePipe {
    PartFilledFlow hydraulics;   // of the chosen diameter
    std::string symbol;          // S_管径符号, column 3
    std::string diameter;        // S_管径_mm, column 5
    std::string innerDiameter;   // S_计算内径_mm, column 6
    std::string actualDiameter;  // S_实际计算管径_mm, the one used
    std::string roughness;       // S_管渠粗糙系数, column 12
};
// The smallest diameter of the row that carries flow (m3/s) part-filled and,
// when minDiameter is given, whose listed diameter is not below it.
Outcome<DrainagePipe> pickDrainagePipe(const nlohmann::json& row, std::string_view slope, std::string_view fillRatio,
                                       std::string_view flow, bool byInner, std::string_view minDiameter = {});

struct StackCapacity {
    std::string capacity;  // S_立管排水能力_ls
    std::string diameter;  // S_立管管径_mm
};
// flow: design flow in L/s; symbol: diameter symbol of the stack material.
// atLeast100: a stack carrying a water closet, never below the 100 mm size.
Outcome<StackCapacity> stackCapacity(int stackType, std::string_view flow, std::string_view symbol,
                                     bool atLeast100 = false);

// The helpers' results under the member names of the form-state records.
nlohmann::ordered_json toRecord(const SpeedRule& r);
nlohmann::ordered_json toRecord(const SupplyHeadLoss& r);

}  // namespace aq
