#pragma once
// The product's identity, shared by the stores, the service client and the host.
#include <string_view>

namespace aq {

inline constexpr std::string_view kProductName = "Aqualith";
inline constexpr std::string_view kProductVersion = "1.3.4";
// Stamped on every cache entry and sent with every request; a new code retires the cache.
inline constexpr int kVersionCode = 18;

}  // namespace aq
