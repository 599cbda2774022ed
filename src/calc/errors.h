#pragma once
#include <stdexcept>
#include <string>

namespace aq {

// Every failure of the calculation core; what() is the text shown to the user.
struct CalcError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace aq
