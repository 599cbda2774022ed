#include "tools/pressure_head.h"

#include "calc/units.h"
#include "tools/tool.h"

namespace aq {

bool storeHead(ToolSession& s, const std::string& base, const std::string& mh2o) {
    auto p = convertPressure("mH2O", mh2o);
    if (!p) {
        s.toast({"出错：压力换算失败"});
        return false;
    }
    s.state[base + "_mh2o"] = mh2o;
    s.state[base + "_mpa"] = p->S_mpa;
    s.state[base + "_kpa"] = p->S_kpa;
    return true;
}

}  // namespace aq
