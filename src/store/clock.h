#pragma once
// The program's one way of reading the time: milliseconds since the Unix
// epoch. Whatever records or compares times takes a Clock, so tests can hand
// in a fixed one; an empty Clock reads the system's.
#include <chrono>
#include <cstdint>
#include <functional>

namespace aq {

using Clock = std::function<std::int64_t()>;

inline std::int64_t systemMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

inline std::int64_t readClock(const Clock& clock) { return clock ? clock() : systemMs(); }

}  // namespace aq
