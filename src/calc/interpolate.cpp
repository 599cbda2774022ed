#include "calc/interpolate.h"

#include <algorithm>
#include <numeric>

#include "calc/decimal.h"
#include "calc/errors.h"
#include "calc/evaluator.h"

namespace aq {

namespace {

struct NoMessage {};

const InterpPoint& at(const std::vector<InterpPoint>& pts, size_t i) {
    if (i >= pts.size()) throw NoMessage{};
    return pts[i];
}

// Orders by numeric x; NaN goes last so the order stays strict and weak.
bool lessX(const Decimal& a, const Decimal& b) {
    if (a.isNaN()) return false;
    if (b.isNaN()) return true;
    return a < b;
}

void sortByX(std::vector<InterpPoint>& points) {
    std::vector<Decimal> keys;
    keys.reserve(points.size());
    for (const auto& p : points) keys.emplace_back(p.x);
    std::vector<size_t> order(points.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return lessX(keys[a], keys[b]); });
    std::vector<InterpPoint> sorted;
    sorted.reserve(points.size());
    for (size_t i : order) sorted.push_back(std::move(points[i]));
    points = std::move(sorted);
}

std::string segment(const InterpPoint& a, const InterpPoint& b, const std::string& x) {
    return evaluateFormula(a.y + "+((" + x + "-" + a.x + ")*(" + b.y + "-" + a.y + "))/(" + b.x + "-" + a.x + ")");
}

}  // namespace

Outcome<std::string> interpolateLinear(std::vector<InterpPoint>& points, std::string_view xText) {
    if (points.empty()) return Failure{"输入列表不能为空"};
    try {
        std::string x(xText);
        sortByX(points);
        for (const auto& p : points) {
            if (Decimal(evaluateFormula(p.x + "-" + x)).isZero()) return p.y;
        }
        Decimal xv(x);
        const size_t n = points.size();
        if (xv < Decimal(points[0].x)) {
            const auto& p0 = at(points, 0);
            const auto& p1 = at(points, 1);
            return evaluateFormula(p0.y + "-((" + p0.x + "-" + x + ")*(" + p1.y + "-" + p0.y + "))/(" + p1.x + "-" +
                                   p0.x + ")");
        }
        if (xv > Decimal(points[n - 1].x)) {
            if (n < 2) throw NoMessage{};
            return segment(points[n - 2], points[n - 1], x);
        }
        for (size_t t = 1; t < n; ++t) {
            if (Decimal(points[t].x) > xv) return segment(points[t - 1], points[t], x);
        }
        throw NoMessage{};
    } catch (const std::exception& e) {
        std::string msg = e.what();
        return Failure{msg.empty() ? "插值计算过程发生未知错误！" : msg};
    } catch (...) {
        return Failure{"插值计算过程发生未知错误！"};
    }
}

}  // namespace aq
