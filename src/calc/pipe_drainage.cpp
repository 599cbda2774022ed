#include <optional>
#include <string>

#include "calc/decimal.h"
#include "calc/diagnostics.h"
#include "calc/errors.h"
#include "calc/evaluator.h"
#include "calc/pipes.h"

namespace aq {

Outcome<PartFilledFlow> partFilledPipeFlow(std::string_view diameter, std::string_view fillRatio,
                                           std::string_view slope, std::string_view n) {
    logDiagnostic(
        cat({"计算非满流管道流量：管径=", diameter, "，充满度=", fillRatio, "，坡度=", slope, "，粗糙系数=", n}));
    try {
        std::string area, perimeter;
        const auto ratio = Decimal::parse(fillRatio);
        if (ratio && *ratio == Decimal("1")) {
            area = evaluateFormula(cat({"((", diameter, "/1000/2)**2)*Pi()"}));
            perimeter = evaluateFormula(cat({diameter, "/1000*Pi()"}));
        } else {
            const std::string c = evaluateFormula(cat({"1-2*", fillRatio}));
            // The central angle comes from the shared number type; NaN beyond a full pipe.
            const std::string s = Decimal(c).acos().toString();
            const std::string o = evaluateFormula(cat({"(1-(", c, "**2))**0.5"}));
            area = evaluateFormula(cat({"(2*", s, "-2*", o, "*", c, ")*((", diameter, "/1000)**2)/8"}));
            perimeter = evaluateFormula(cat({diameter, "/1000*", s}));
        }
        const std::string radius = evaluateFormula(cat({area, "/", perimeter}));
        const std::string velocity = evaluateFormula(cat({radius, "**(2/3)*((", slope, "/1000)**(1/2))/", n}));
        const std::string flow = evaluateFormula(cat({area, "*", velocity}));
        return PartFilledFlow{area, perimeter, radius, velocity, flow};
    } catch (const std::exception& e) {
        return failureOf(e);
    }
}

Outcome<DrainagePipe> pickDrainagePipe(const nlohmann::json& row, std::string_view slope, std::string_view fillRatio,
                                       std::string_view flow, bool byInner, std::string_view minDiameter) {
    try {
        const auto sizes = pipeCellList(row, pipecol::kDiameters);
        const auto inner = pipeCellList(row, pipecol::kInnerDiameters);
        const std::string n = pipeCellText(row, pipecol::kManning);
        const std::optional<Decimal> least =
            minDiameter.empty() ? std::nullopt : std::optional<Decimal>(Decimal(minDiameter));
        for (size_t k = 0; k < sizes.size(); ++k) {
            if (least && Decimal(sizes[k]) < *least) continue;
            const std::string innerK = k < inner.size() ? inner[k] : std::string();
            const std::string p = byInner ? innerK : sizes[k];
            Outcome<PartFilledFlow> r = partFilledPipeFlow(p, fillRatio, slope, n);
            if (!r) return Failure{r.error()};
            if (Decimal(flow) <= Decimal(r->flow))
                return DrainagePipe{std::move(*r), pipeCellText(row, pipecol::kSymbol), sizes[k], innerK, p, n};
        }
        return Failure{"请选择有更大管径的管材"};
    } catch (const std::exception& e) {
        return failureOf(e);
    }
}

Outcome<StackCapacity> stackCapacity(int stackType, std::string_view flow, std::string_view symbol, bool atLeast100) {
    if (flow.empty()) return Failure{"设计秒流量不能为空或无效值"};
    struct Step {
        const char* limit;
        const char* capacity;
        const char* diameter;  // "100" and "150" become 110 and 160 for outside-diameter symbols
    };
    auto steps = [](int type) -> std::vector<Step> {
        switch (type) {
            case 1:
                return {{"1.0", "1.0", "50"}, {"4.0", "4.0", "100"}, {"6.4", "6.4", "150"}};
            case 2:
                return {{"2.0", "2.0", "75"}, {"4.0", "4.0", "100"}, {"6.4", "6.4", "150"}};
            case 3:
                return {{"6.3", "6.3", "100"}};
            case 4:
                return {{"5.2", "5.2", "100"}};
            case 5:
                return {{"10", "10", "100"}};
            case 6:
            case 7:
            case 15:
                return {{"8", "8", "100"}};
            case 8:
                return {{"4.4", "4.4", "100"}};
            case 9:
                return {{"5.9", "5.9", "100"}};
            case 10:
            case 11:
            case 13:
            case 16:
                return {{"7.5", "7.5", "100"}};
            case 12:
                return {{"5.5", "5.5", "100"}};
            case 14:
                return {{"6.5", "6.5", "100"}};
            case 17:
                return {{"9", "9", "100"}};
            case 18:
                return {{"8.5", "8.5", "100"}};
            case 19:
                return {{"6", "6", "100"}};
            default:
                return {};
        }
    };
    try {
        const Decimal q(flow);
        for (const Step& s : steps(stackType)) {
            if (atLeast100 && Decimal(s.diameter) < Decimal("100")) continue;
            if (q <= Decimal(s.limit)) {
                std::string d = s.diameter;
                // Case matters here: only "DN" keeps the nominal size.
                if (symbol != "DN") {
                    if (d == "100") d = "110";
                    else if (d == "150") d = "160";
                }
                return StackCapacity{s.capacity, d};
            }
        }
        return Failure{"立管流量过大，请分拆或更换立管形式！"};
    } catch (const std::exception& e) {
        return failureOf(e);
    }
}

}  // namespace aq
