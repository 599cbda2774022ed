#pragma once
// Session ids: one per program run, handed out by getSessionID and sent back in
// the sessionid header. Only their digests are stored.
#include <cstdint>
#include <optional>
#include <string>

namespace aq::gw {

class Db;

std::string createSession(Db& db, int64_t now);
// The stored digest of a live session id, refreshing its idle time.
std::optional<std::string> findSession(Db& db, const std::string& id, int64_t now);
void pruneSessions(Db& db, int64_t now);

}  // namespace aq::gw
