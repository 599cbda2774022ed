#pragma once
// Kh of the hot-water norm table by the number of users: the table gives a
// range of Kh over a range of users (and of norms); the upper Kh holds at or
// below the lower user count, the lower Kh at or above the upper count, and
// between them Kh is interpolated on the product of norm and user count.
#include <optional>
#include <string>

namespace aq {

struct KhTable {
    std::string kh;     // "4.80~2.75": the Kh for few users first
    std::string norms;  // "60~100": the norm range, L per unit and day
    std::string users;  // "100~6000": the user-count range; "" when the table gives none
};

// Kh with two decimals, or nothing when the table gives no user range or the
// norm or count do not read as positive numbers.
std::optional<std::string> khForUsers(const KhTable& t, const std::string& norm, const std::string& users);

}  // namespace aq
