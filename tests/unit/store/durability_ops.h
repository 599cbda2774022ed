#pragma once
// The operation sequence of the durability test, shared by the writer child
// and the checking parent: operation i touches one of kKeys keys, either
// storing a value that names i or removing the key.
#include <cstdint>
#include <string>

namespace aq::test {

inline constexpr std::int64_t kKeys = 100;

inline std::string opKey(std::int64_t i) { return "k" + std::to_string(i % kKeys); }
inline bool opRemoves(std::int64_t i) { return i % 7 == 3; }

// Sizes from a few bytes to several pages, so that writes span pages.
inline std::string opValue(std::int64_t i) {
    const std::string unit = "v" + std::to_string(i) + "|给水";
    const size_t size = 1 + static_cast<size_t>((i * 7919) % 9000);
    std::string value;
    value.reserve(size + unit.size());
    while (value.size() < size) value.append(unit);
    return value;
}

inline std::string opExpected(std::int64_t i) { return opRemoves(i) ? std::string() : opValue(i); }

}  // namespace aq::test
