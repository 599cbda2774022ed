#pragma once
#include <exception>
#include <string>
#include <utility>
#include <variant>

#include "calc/errors.h"

namespace aq {

// Why a helper has no value, in the words the user is shown.
struct Failure {
    std::string message;
};

// A value, or the expected failure that takes its place (no pipe large enough, a table that
// will not interpolate). The caller decides how to show it; faults stay exceptions.
template <class T>
class Outcome {
public:
    Outcome(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Outcome(Failure failure) : state_(std::in_place_index<1>, std::move(failure)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    // Reading the value of a failure throws its message, so a caller with nothing to add
    // may let it travel as any other calculation error.
    const T& value() const& {
        if (!ok()) throw CalcError(error());
        return std::get<0>(state_);
    }
    T& value() & {
        if (!ok()) throw CalcError(error());
        return std::get<0>(state_);
    }
    T&& value() && { return std::move(value()); }
    const T& operator*() const& { return value(); }
    T& operator*() & { return value(); }
    const T* operator->() const { return &value(); }
    T* operator->() { return &value(); }

    // Empty on success.
    const std::string& error() const {
        static const std::string none;
        return ok() ? none : std::get<1>(state_).message;
    }

private:
    std::variant<T, Failure> state_;
};

// A calculation error keeps its own text; any other exception is an unknown failure to the user.
inline Failure failureOf(const std::exception& e) {
    if (dynamic_cast<const CalcError*>(&e) && *e.what()) return {e.what()};
    return {kUnknownFailure};
}

}  // namespace aq
