#include "calc/pipes.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <regex>
#include <string>

#include "calc/decimal.h"
#include "calc/diagnostics.h"
#include "calc/errors.h"
#include "calc/evaluator.h"

namespace aq {

namespace {

const char* kNoLargerDiameter = "请选择有更大管径的管材";
bool iequalsDN(std::string_view s) {
    return s.size() == 2 && std::toupper(static_cast<unsigned char>(s[0])) == 'D' &&
           std::toupper(static_cast<unsigned char>(s[1])) == 'N';
}

// The diameter the rule is tested with, in mm, as the nominal size.
double ruleDiameter(const nlohmann::json& symbol, std::string_view diameter) {
    static const std::regex firstNumber(R"(\d+(\.\d+)?)");
    const std::string text(diameter);
    double d = 0;
    std::smatch m;
    if (std::regex_search(text, m, firstNumber)) {
        d = std::strtod(m.str().c_str(), nullptr);  // saturates instead of throwing on huge texts
    } else if (auto whole = Decimal::parse(text); whole && whole->isFinite()) {
        d = whole->toDouble();
    }
    if (symbol.is_string() && !iequalsDN(symbol.get<std::string>())) {
        // Outside diameter of a plastic pipe turned into the usual nominal size.
        const double r = std::floor(d + 0.5);
        double less = 10;
        if (r == 20 || r == 25) less = 5;
        else if (r == 32) less = 7;
        else if (r == 40) less = 8;
        else if (r == 63) less = 13;
        d = r - less;
    }
    return d;
}

bool between(const Decimal& v, const char* low, const char* high) { return v >= Decimal(low) && v <= Decimal(high); }

bool atMost(const Decimal& v, const char* high) { return v <= Decimal(high); }

}  // namespace

SpeedRule checkVelocityRule(const nlohmann::json& symbol, std::string_view diameter, int systemType,
                            std::string_view velocity) {
    const Decimal v(velocity);
    const double d = ruleDiameter(symbol, diameter);
    SpeedRule r;
    switch (systemType) {
        case 101:
            r.rule = "DN=15~20,v≤1.0;DN=25~40,v≤1.2;DN=50~70,v≤1.5;DN≥80,v≤1.8m/s";
            if (d >= 15 && d <= 20) r.good = atMost(v, "1.0");
            else if (d >= 25 && d <= 40) r.good = atMost(v, "1.2");
            else if (d >= 50 && d <= 70) r.good = atMost(v, "1.5");
            else r.good = atMost(v, "1.8");
            break;
        case 102:
            r.rule = "DN=15~20,v≤0.8;DN=25~40,v≤1.0;DN≥50,v≤1.2m/s";
            if (d >= 15 && d <= 20) r.good = atMost(v, "0.8");
            else if (d >= 25 && d <= 40) r.good = atMost(v, "1.0");
            else r.good = atMost(v, "1.2");
            break;
        case 103:
            r.rule = "0.7m/s≤v≤2.0m/s";
            r.good = between(v, "0.7", "2.0");
            break;
        case 104:
            r.rule = "v≤2.5m/s";
            r.good = atMost(v, "2.5");
            break;
        case 105:
            r.rule = "v≤5.0m/s(必要时可以超过5m/s,但不得大于10m/s)";
            r.good = atMost(v, "10");
            break;
        case 106:
            r.rule = "DN≤250, 1.0m/s≤v≤1.2m/s；DN>250, 1.2m/s≤v≤1.6m/s";
            r.good = d <= 250 ? between(v, "1.0", "1.2") : between(v, "1.2", "1.6");
            break;
        case 107:
            r.rule = "DN≤250, 1.5m/s≤v≤2.0m/s；DN>250, 2.0m/s≤v≤2.5m/s";
            r.good = d <= 250 ? between(v, "1.5", "2.0") : between(v, "2.0", "2.5");
            break;
        case 108:
            r.rule = "v≤1.2m/s";
            r.good = atMost(v, "1.2");
            break;
        case 109:
            r.rule = "1.0m/s≤v≤1.2m/s";
            r.good = between(v, "1.0", "1.2");
            break;
        case 110:
            r.rule = "0.7m/s≤v≤1.5m/s";
            r.good = between(v, "0.7", "1.5");
            break;
        case 111:
            r.rule = "0.8m/s≤v≤2.5m/s";
            r.good = between(v, "0.8", "2.5");
            break;
        case 112:
            r.rule = "v≤5m/s";
            r.good = atMost(v, "5.0");
            break;
        case 113:
            r.rule = "D<250mm,1.0~1.2m/s;250≤D<1000mm,1.2~1.6m/s;D≥1000mm,1.5~2.0m/s";
            r.good = d < 250    ? between(v, "1.0", "1.2")
                     : d < 1000 ? between(v, "1.2", "1.6")
                                : between(v, "1.5", "2.0");
            break;
        case 114:
            r.rule = "D<250mm,1.5~2.0m/s;250≤D<1000mm,2.0~2.5m/s;D≥1000mm,2.0~3.0m/s";
            r.good = d < 250    ? between(v, "1.5", "2.0")
                     : d < 1000 ? between(v, "2.0", "2.5")
                                : between(v, "2.0", "3.0");
            break;
        case 115:
            r.rule = "DN≤500,0.5~1.0m/s;DN>500,1.0~1.5m/s";
            r.good = d <= 500 ? between(v, "0.5", "1.0") : between(v, "1.0", "1.5");
            break;
        case 201:
            r.rule = "0.6m/s≤v≤5.0m/s";
            r.good = between(v, "0.6", "5.0");
            break;
        case 202:
            r.rule = "0.6m/s≤v≤10m/s";
            r.good = between(v, "0.6", "10");
            break;
        case 203:
            r.rule = "0.75m/s≤v≤5.0m/s";
            r.good = between(v, "0.75", "5.0");
            break;
        case 204:
            r.rule = "0.75m/s≤v≤10m/s";
            r.good = between(v, "0.75", "10");
            break;
        default:
            break;
    }
    return r;
}

Outcome<SupplyHeadLoss> supplyPipeHeadLoss(std::string_view c, std::string_view flow, std::string_view diameter,
                                           std::string_view innerDiameter, std::string_view length,
                                           std::string_view localPercent, bool byInner) {
    try {
        SupplyHeadLoss r;
        r.diameter = std::string(byInner ? innerDiameter : diameter);
        const std::string u = evaluateFormula(cat({r.diameter, "/1000"}));
        const std::string i = evaluateFormula(cat({"105*", c, "**(-1.85)*", u, "**(-4.87)*", flow, "**(1.85)"}));
        r.unitLossMpa = evaluateFormula(cat({i, "/1000"}));
        r.velocity = evaluateFormula(cat({flow, "/(PI()*(", u, "/2)**2)"}));
        r.alongLossMpa = evaluateFormula(cat({r.unitLossMpa, "*", length}));
        r.localLossMpa = evaluateFormula(cat({r.alongLossMpa, "*", localPercent, "/100"}));
        r.totalLossMpa = evaluateFormula(cat({r.alongLossMpa, "+", r.localLossMpa}));
        return r;
    } catch (const std::exception& e) {
        logDiagnostic(std::string("计算给水流速和水头损失时出错:") + e.what());
        return failureOf(e);
    }
}

Outcome<OptimalDiameter> pickOptimalDiameter(const nlohmann::json& row, int systemType, std::string_view flow,
                                             bool byInner) {
    try {
        const auto sizes = pipeCellList(row, pipecol::kDiameters);
        const auto inner = pipeCellList(row, pipecol::kInnerDiameters);
        const nlohmann::json symbol = row.at(pipecol::kSymbol);
        for (size_t k = 0; k < sizes.size(); ++k) {
            const std::string u = byInner ? (k < inner.size() ? inner[k] : std::string()) : sizes[k];
            const std::string v = evaluateFormula(cat({flow, "/(pi()*((", u, "/1000/2)**2))"}));
            if (checkVelocityRule(symbol, sizes[k], systemType, v).good) return OptimalDiameter{sizes[k], v};
        }
        return Failure{kNoLargerDiameter};
    } catch (const std::exception& e) {
        return failureOf(e);
    }
}

}  // namespace aq
