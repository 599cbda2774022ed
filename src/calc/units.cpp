#include "calc/units.h"

#include "calc/diagnostics.h"
#include "calc/errors.h"
#include "calc/evaluator.h"
#include "calc/interpolate.h"
#include "calc/json_number.h"
#include "calc/options.h"

namespace aq {

namespace {

std::string lower(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return r;
}

std::string eval(const std::string& formula) { return evaluateFormula(formula); }

struct BadDensityRow {};

}  // namespace

const std::vector<UnitOption>& flowUnits() {
    static const std::vector<UnitOption> units{{"L/s", "L/s"}, {"m3/h", "m3/h"}, {"m3/s", "m3/s"}, {"L/min", "L/min"}};
    return units;
}

const std::vector<UnitOption>& pressureMainUnits() {
    static const std::vector<UnitOption> units{{"MPa", "MPa"}, {"KPa", "kPa"}, {"mH2O", "mH2O"}};
    return units;
}

std::string pressureUnitLabel(std::string_view unit) {
    for (const auto& u : pressureMainUnits())
        if (u.value == unit) return u.text;
    return std::string(unit);
}

FlowRecord convertFlow(std::string_view unit, std::string_view valueText) {
    std::string u = lower(unit);
    std::string v(valueText);
    std::string q;
    if (u == "l/s") {
        q = eval(v + "/1000");
    } else if (u == "m3/h") {
        q = eval(v + "/3600");
    } else if (u == "m3/s") {
        q = v;
    } else if (u == "l/min") {
        q = eval(v + "/60000");
    } else {
        std::string msg = "无效的流量单位:" + std::string(unit);
        logDiagnostic(msg);
        throw CalcError(msg);
    }
    FlowRecord r;
    r.S_ls = eval(q + "*1000");
    r.S_lm = eval(q + "*60000");
    r.S_m3h = eval(q + "*3600");
    r.S_m3s = q;
    return r;
}

Outcome<PressureRecord> convertPressure(std::string_view unit, std::string_view valueText) {
    try {
        const Options& o = calcOptions();
        std::string u = lower(unit);
        std::string v(valueText);
        std::string p;
        if (u == "mpa") {
            p = v;
        } else if (u == "kpa") {
            p = eval(v + "/1000");
        } else if (u == "pa") {
            p = eval(v + "/1000000");
        } else if (u == "mh2o") {
            p = eval(v + "/" + o.mpa2Shuizhu);
        } else if (u == "mmh2o") {
            p = eval(v + "/1000/" + o.mpa2Shuizhu);
        } else if (u == "kgf/cm2") {
            p = eval(v + "/" + o.mpa2Kgfcm2);
        } else if (u == "bar") {
            p = eval(v + "/10");
        } else if (u == "psi") {
            p = eval(v + "/" + o.mpa2PSI);
        } else {
            throw CalcError("无效的压力单位:" + std::string(unit));
        }
        PressureRecord r;
        r.S_mpa = p;
        r.S_mh2o = eval(p + "*" + o.mpa2Shuizhu);
        r.S_mmh2o = eval(p + "*" + o.mpa2Shuizhu + "*1000");
        r.S_kpa = eval(p + "*1000");
        r.S_pa = eval(p + "*1000000");
        r.S_kgfcm2 = eval(p + "*" + o.mpa2Kgfcm2);
        r.S_bar = eval(p + "*10");
        r.S_psi = eval(p + "*" + o.mpa2PSI);
        return r;
    } catch (const std::exception& e) {
        logDiagnostic(std::string("转换压力时出错:") + e.what());
        return failureOf(e);
    }
}

Outcome<std::string> waterDensityAt(const nlohmann::json& rows, std::string_view temperature) {
    if (!rows.is_array() || rows.empty()) return Failure{"纯水数据为空或格式不正确"};
    try {
        std::vector<InterpPoint> points;
        points.reserve(rows.size());
        for (const auto& row : rows) {
            if (!row.is_object() || !row.contains("FTemp") || !row.contains("FDensity")) throw BadDensityRow{};
            auto t = jsonNumberText(row["FTemp"]);
            auto d = jsonNumberText(row["FDensity"]);
            if (!t || !d) throw BadDensityRow{};
            points.push_back({*t, *d});
        }
        return interpolateLinear(points, temperature);
    } catch (const std::exception& e) {
        std::string msg = e.what();
        return Failure{msg.empty() ? "纯水密度查询过程发生未知错误" : msg};
    } catch (...) {
        return Failure{"纯水密度查询过程发生未知错误"};
    }
}

}  // namespace aq
