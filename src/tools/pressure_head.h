#pragma once
// Heads computed in metres of water keep their computed text; only their MPa
// and kPa forms go through the conversion (there and back would leave a residue).
#include <string>

namespace aq {

struct ToolSession;

// Writes base + "_mh2o", "_mpa" and "_kpa" of a value in `unit`; a value in
// metres of water keeps its own text there. False, after the toast
// "出错：压力换算失败", when the conversion fails.
bool storePressure(ToolSession& s, const std::string& base, const std::string& unit, const std::string& value);

inline bool storeHead(ToolSession& s, const std::string& base, const std::string& mh2o) {
    return storePressure(s, base, "mH2O", mh2o);
}

}  // namespace aq
