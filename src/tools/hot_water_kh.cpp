#include "tools/hot_water_kh.h"

#include "calc/decimal.h"
#include "calc/evaluator.h"
#include "tools/frame.h"

namespace aq {
namespace {

struct TableRange {
    std::string low, high;  // as written: first and last
};

std::optional<TableRange> tableRange(const std::string& text) {
    const auto tilde = text.find('~');
    if (tilde == std::string::npos) return std::nullopt;
    TableRange r{trim(text.substr(0, tilde)), trim(text.substr(tilde + 1))};
    if (!Decimal::parse(r.low) || !Decimal::parse(r.high)) return std::nullopt;
    return r;
}

std::optional<Decimal> positiveNumber(const std::string& text) {
    auto d = Decimal::parse(trim(text));
    if (!d || !d->isFinite() || !(*d > Decimal())) return std::nullopt;
    return d;
}

}  // namespace

std::optional<std::string> khForUsers(const KhTable& t, const std::string& norm, const std::string& users) {
    const auto kh = tableRange(t.kh), norms = tableRange(t.norms), counts = tableRange(t.users);
    const auto qr = positiveNumber(norm), m = positiveNumber(users);
    if (!kh || !norms || !counts || !qr || !m) return std::nullopt;
    const Decimal few(kh->low), many(kh->high);
    if (*m <= Decimal(counts->low)) return few.toFixed(2);
    if (*m >= Decimal(counts->high)) return many.toFixed(2);
    const std::string x = evaluateFormula(trim(norm) + "*" + trim(users));
    const std::string x1 = evaluateFormula(norms->low + "*" + counts->low);
    const std::string x2 = evaluateFormula(norms->high + "*" + counts->high);
    Decimal k(evaluateFormula(kh->low + "+(" + kh->high + "-" + kh->low + ")*(" + x + "-" + x1 + ")/(" + x2 + "-" + x1 +
                              ")"));
    // A norm typed outside the table's range must not carry Kh beyond it.
    const Decimal top = few > many ? few : many, bottom = few > many ? many : few;
    if (k > top) k = top;
    if (k < bottom) k = bottom;
    return k.toFixed(2);
}

}  // namespace aq
