#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

namespace aq::gw {

// Wall clock in Unix seconds; the offset lets --dev test runs move time forward.
class Clock {
public:
    int64_t now() const {
        using namespace std::chrono;
        return duration_cast<seconds>(system_clock::now().time_since_epoch()).count() + offset_;
    }
    void advance(int64_t seconds) { offset_ += seconds; }

private:
    std::atomic<int64_t> offset_{0};
};

// "YYYY-MM-DD HH:MM:SS" in UTC.
std::string utcText(int64_t unixSeconds);

}  // namespace aq::gw
