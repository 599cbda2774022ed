/*
 * Computes supply design flows by building formula texts from decimal strings and evaluating them,
 * so numbers stay text between steps. The probability way needs loadU0AlphaTable to have run on
 * the session before alphaCAt, whose αc then goes into probabilityFlow. The equivalent way is
 * self-contained in equivalentFlow.
 */
#include "tools/design_flow.h"

#include "calc/decimal.h"
#include "calc/evaluator.h"
#include "calc/interpolate.h"
#include "tools/pipe_form.h"
#include "tools/tool.h"

namespace aq {

void loadU0AlphaTable(ToolSession& s, const nlohmann::json& data) {
    // Emptied before the check, so a failed load leaves no rows of an earlier table behind.
    s.local["u0ac"] = nlohmann::json::array();
    auto it = data.find("datebase_U0_ac");
    if (it == data.end() || !it->is_array() || it->empty()) {
        s.toast({"出错：获取Uo～αc值对应表失败！"});
        return;
    }
    for (const auto& r : *it)
        if (r.is_array() && r.size() >= 3) s.local["u0ac"].push_back({cellText(r[1]), cellText(r[2])});
}

bool alphaCAt(ToolSession& s, const std::string& meanU0, std::string& alphaC) {
    std::vector<InterpPoint> points;
    for (const auto& p : s.local.value("u0ac", nlohmann::json::array()))
        points.push_back({p[0].get<std::string>(), p[1].get<std::string>()});
    const Outcome<std::string> ac = interpolateLinear(points, meanU0);
    if (!ac) {
        s.toast({ac.error()});
        return false;
    }
    alphaC = *ac;
    return true;
}

// At Ng = 1 the power term is 0, giving u = 100 and q = 0.2; below 1 a negative base would meet a
// fractional exponent.
ProbabilityFlow probabilityFlow(const std::string& alphaC, const std::string& ng) {
    ProbabilityFlow f;
    f.u = evaluateFormula("100*(1+" + alphaC + "*(" + ng + "-1)**0.49)/" + ng + "**0.5");
    f.q = evaluateFormula("0.2*" + f.u + "/100*" + ng);
    return f;
}

EquivalentFlow equivalentFlow(const std::string& alpha, const std::string& ng, const std::string& largestFlow,
                              bool flushValve) {
    EquivalentFlow f;
    f.rated = evaluateFormula("0.2*" + ng);
    f.q1 = evaluateFormula("0.2*" + alpha + "*" + ng + "**0.5");
    f.q2 = flushValve ? evaluateFormula(f.q1 + "+1.20") : f.q1;
    // With α 1.5, Ng 0.5 and a flush valve, q2 is about 1.41 but rated is 0.1, so q becomes 0.1; a
    // largest fixture of 1.2 then lifts it to 1.2.
    f.q = Decimal(f.q2) > Decimal(f.rated) ? f.rated : f.q2;
    if (Decimal(f.q) < Decimal(largestFlow)) f.q = largestFlow;
    return f;
}

}  // namespace aq
