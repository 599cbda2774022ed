#pragma once
#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

#include "calc/outcome.h"

namespace aq {

struct UnitOption {
    std::string value, text;
};

// Units a flow may be given in; value and text are the same.
const std::vector<UnitOption>& flowUnits();
// Units results with pressures may be shown in: the stored name as value, its SI spelling as text.
const std::vector<UnitOption>& pressureMainUnits();
// A pressure unit as the screen writes it ("KPa" is stored, "kPa" shown).
std::string pressureUnitLabel(std::string_view unit);

struct FlowRecord {
    std::string S_ls, S_lm, S_m3h, S_m3s;
};
// Throws CalcError on an unknown unit or a value the evaluator rejects.
FlowRecord convertFlow(std::string_view unit, std::string_view value);

struct PressureRecord {
    std::string S_mpa, S_mh2o, S_mmh2o, S_kpa, S_pa, S_kgfcm2, S_bar, S_psi;
};
// Never throws; a step that fails is the failure.
Outcome<PressureRecord> convertPressure(std::string_view unit, std::string_view value);

// The density at a temperature; rows: [{"FTemp":…, "FDensity":…}, …]. Never throws.
Outcome<std::string> waterDensityAt(const nlohmann::json& rows, std::string_view temperature);

}  // namespace aq
