#pragma once
// The device identifier sent with every service call: created once, on first
// use, as the time in ms followed by a random number below 10,000,000, and
// kept in the local store so that it survives restarts.
#include <cstdint>
#include <functional>
#include <string>

#include "store/local_store.h"
#include "store/clock.h"

namespace aq {

inline constexpr const char* kDeviceIdKey = "deviceId";

// When the store cannot keep a new identifier it is still returned for this run.
std::string deviceId(LocalStore& store, const Clock& nowMs = {});

}  // namespace aq
