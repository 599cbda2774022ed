// libFuzzer target: formula parser and evaluator, the decimal text reader and
// the formatter. Any failure other than CalcError is a bug, and so is a crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "calc/decimal.h"
#include "calc/errors.h"
#include "calc/evaluator.h"
#include "calc/format.h"
#include "calc/options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint8_t mode = data[0];
    const uint8_t setting = data[1];
    std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
    try {
        if (mode & 1) {
            aq::Options o;
            o.decimalPrecision = 1 + setting % 40;
            o.decimalRounding = (setting / 40) % 9;
            aq::setCalcOptions(o);
            aq::evaluateFormula(text, {{"x", "1.5"}, {"y", "-2e-3"}});
        } else if (auto d = aq::Decimal::parse(text)) {
            std::string s = d->toString();
            if (aq::Decimal(s) != *d && !d->isNaN()) __builtin_trap();  // text must round-trip
            d->toFixed(setting % 12);
            d->toSignificantDigits(1 + setting % 30);
            aq::formatNumber(text, aq::FormatOverrides{setting % 10, (setting / 10) % 10, (setting & 1) != 0});
            aq::Context ctx{1 + setting % 30, static_cast<aq::Rounding>(setting % 9)};
            aq::add(*d, aq::Decimal("1e-5"), ctx);
            aq::divide(aq::Decimal("1"), *d, ctx);
            aq::squareRoot(*d, ctx);
        }
    } catch (const aq::CalcError&) {}
    return 0;
}
