#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace aq {

struct InterpPoint {
    std::string x, y;
};

struct InterpResult {
    std::string Y;
    std::string error;  // empty on success
};

// Sorts `points` by x in place. Never throws; failures come back in `error`.
InterpResult interpolateLinear(std::vector<InterpPoint>& points, std::string_view x);

}  // namespace aq
