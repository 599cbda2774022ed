#include "gateway/byte_range.h"

#include <optional>

namespace aq::gw {
namespace {

std::optional<uint64_t> rangeNumber(std::string_view s) {
    if (s.empty() || s.size() > 18) return std::nullopt;
    uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    return v;
}

std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

}  // namespace

ByteRange parseRange(std::string_view header, uint64_t size) {
    header = trimBlanks(header);
    constexpr std::string_view unit = "bytes=";
    if (header.substr(0, unit.size()) != unit) return {};
    std::string_view wanted = trimBlanks(header.substr(unit.size()));
    if (wanted.find(',') != std::string_view::npos) return {ByteRange::Unsatisfiable};
    size_t dash = wanted.find('-');
    if (dash == std::string_view::npos) return {};
    std::string_view a = trimBlanks(wanted.substr(0, dash)), b = trimBlanks(wanted.substr(dash + 1));
    if (a.empty()) {  // the last b bytes
        auto n = rangeNumber(b);
        if (!n) return {};
        if (*n == 0 || size == 0) return {ByteRange::Unsatisfiable};
        uint64_t len = *n < size ? *n : size;
        return {ByteRange::Part, size - len, len};
    }
    auto first = rangeNumber(a);
    if (!first) return {};
    std::optional<uint64_t> last;
    if (!b.empty()) {
        last = rangeNumber(b);
        if (!last || *last < *first) return {};
    }
    if (*first >= size) return {ByteRange::Unsatisfiable};
    uint64_t end = last && *last < size - 1 ? *last : size - 1;
    return {ByteRange::Part, *first, end - *first + 1};
}

}  // namespace aq::gw
