#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "calc/outcome.h"

namespace aq {

struct InterpPoint {
    std::string x, y;
};

// Y at x. Sorts `points` by x in place. Never throws; failures come back as the outcome.
Outcome<std::string> interpolateLinear(std::vector<InterpPoint>& points, std::string_view x);

}  // namespace aq
