/*
 * Splits dotted version texts into numbers and compares them part by part, so that 1.10 ranks
 * above 1.9, which a plain text comparison would get wrong.
 */
#include "app/versions.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace aq {

namespace {

std::vector<std::uint64_t> versionParts(std::string_view v) {
    std::vector<std::uint64_t> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t dot = v.find('.', start);
        std::string_view p = v.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        // Nine digits at most keep a part below 1,000,000,000, so the sum below cannot overflow.
        // An empty part is refused too, as in "1..2", "1." or an empty text.
        if (p.empty() || p.size() > 9) throw std::invalid_argument("bad version: " + std::string(v));
        std::uint64_t n = 0;
        for (char c : p) {
            if (c < '0' || c > '9') throw std::invalid_argument("bad version: " + std::string(v));
            n = n * 10 + static_cast<std::uint64_t>(c - '0');
        }
        parts.push_back(n);
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return parts;
}

}  // namespace

int compareVersions(std::string_view a, std::string_view b) {
    auto pa = versionParts(a), pb = versionParts(b);
    std::size_t n = std::max(pa.size(), pb.size());
    // Padding with zeros makes "1.2" equal to "1.2.0".
    pa.resize(n, 0);
    pb.resize(n, 0);
    for (std::size_t i = 0; i < n; ++i)
        if (pa[i] != pb[i]) return pa[i] < pb[i] ? -1 : 1;
    return 0;
}

}  // namespace aq
