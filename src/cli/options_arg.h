#pragma once
#include <string>

#include "calc/options.h"

namespace aq::cli {

// Applies a JSON object of option fields (as the option record names them) to
// `options`. Throws std::runtime_error on bad JSON or an unknown field.
void applyOptionsJson(Options& options, const std::string& json);

}  // namespace aq::cli
