#pragma once
// Support tickets: at most one open order per user; staff answer through the
// command line.
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace aq::gw {

class Db;

inline constexpr const char* kWorkOrderTypes = "功能需求|计算问题|使用咨询|账号问题|其他";

// The MIME type of a picture recognised by its first bytes, or nothing.
std::optional<std::string> pictureType(std::string_view bytes);

// Staff side. Each returns false with a reason on `out` when refused.
void staffList(Db& db, std::ostream& out);
bool staffShow(Db& db, int64_t gid, std::ostream& out);
bool staffReply(Db& db, int64_t gid, const std::string& text, const std::string* picture, int64_t now,
                std::ostream& out);

}  // namespace aq::gw
