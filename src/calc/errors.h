#pragma once
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

namespace aq {

// Every failure of the calculation core; what() is the text shown to the user.
struct CalcError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// What a failure that is not a CalcError shows.
inline constexpr const char* kUnknownFailure = "计算过程发生未知错误！";

// Messages are built from pieces of fixed text and figures.
inline std::string cat(std::initializer_list<std::string_view> parts) {
    std::string s;
    for (auto p : parts) s += p;
    return s;
}

}  // namespace aq
