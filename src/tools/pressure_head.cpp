#include "tools/pressure_head.h"

#include <cctype>

#include "calc/units.h"
#include "tools/tool.h"

namespace aq {

bool storePressure(ToolSession& s, const std::string& base, const std::string& unit, const std::string& value) {
    auto p = convertPressure(unit, value);
    if (!p) {
        s.toast({"出错：压力换算失败"});
        return false;
    }
    std::string lowered = unit;
    for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    s.state[base + "_mh2o"] = lowered == "mh2o" ? value : p->S_mh2o;
    s.state[base + "_mpa"] = p->S_mpa;
    s.state[base + "_kpa"] = p->S_kpa;
    return true;
}

}  // namespace aq
