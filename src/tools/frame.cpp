#include "tools/frame.h"

#include <cmath>
#include <stdexcept>

#include "calc/decimal.h"

namespace aq {

bool isNumber(std::string_view s) {
    std::string t = trim(s);
    if (t.empty()) return false;
    auto d = Decimal::parse(t);
    return d && d->isFinite();
}

bool outOfRange(std::string_view s) {
    auto d = Decimal::parse(trim(s));
    if (!d || !d->isFinite() || d->isZero()) return false;
    const double x = d->toDouble();
    return std::isinf(x) || x == 0.0;
}

std::string lastOfRange(const std::string& t) {
    const auto p = t.rfind('~');
    return p == std::string::npos ? t : trim(t.substr(p + 1));
}

std::string text(const nlohmann::ordered_json& record, const std::string& key) {
    auto it = record.find(key);
    if (it == record.end()) return {};
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number_integer()) return std::to_string(it->get<long long>());
    if (it->is_number()) return Decimal::fromDouble(it->get<double>()).toString();
    return {};
}

bool validateInputs(const ToastFn& toast, const std::vector<Field>& fields, bool strictlyPositive) {
    for (const auto& f : fields) {
        std::string value;
        if (f.value.is_string()) value = trim(f.value.get<std::string>());
        else if (f.value.is_number()) value = text(nlohmann::ordered_json{{"v", f.value}}, "v");
        if (value.empty()) {
            toast({f.label + "不能为空"});
            return false;
        }
        if (!isNumber(value)) {
            toast({f.label + "必须是有效数字"});
            return false;
        }
        Decimal d(value);
        if (strictlyPositive && !(d > Decimal())) {
            toast({f.label + "必须大于0"});
            return false;
        }
        if (!strictlyPositive && d < Decimal()) {
            toast({f.label + "必须不小于0"});
            return false;
        }
        if (outOfRange(value)) {
            toast({f.label + kOutOfRange});
            return false;
        }
    }
    return true;
}

void clearRecord(nlohmann::ordered_json& record) {
    for (auto& [key, value] : record.items()) {
        if (value.is_string()) value = "";
        else if (value.is_number_float()) value = 0.0;
        else if (value.is_number()) value = 0;
        else if (value.is_boolean()) value = false;
        else value = nullptr;
    }
}

static int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string percentDecode(std::string_view in) {
    std::string out;
    out.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '%') {
            out += in[i];
            continue;
        }
        int hi = i + 2 < in.size() ? hexValue(in[i + 1]) : -1;
        int lo = i + 2 < in.size() ? hexValue(in[i + 2]) : -1;
        if (hi < 0 || lo < 0) throw std::runtime_error("URI malformed");
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return out;
}

}  // namespace aq
