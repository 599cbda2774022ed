#pragma once
// Login tokens: a random access/refresh pair per login, stored as digests. An
// expired access token is renewed on any call that brings the matching refresh
// token; the old pair stays good briefly for calls already in flight.
#include <cstdint>
#include <optional>
#include <string>

#include "gateway/service.h"

namespace aq::gw {

TokenPair issueTokens(Db& db, int64_t userId, int64_t now);

struct Resolved {
    int64_t userId;
    std::optional<TokenPair> rotated;
};
std::optional<Resolved> resolveTokens(Db& db, const std::string& access, const std::string& refresh, int64_t now);

void revokeTokens(Db& db, const std::string& access, const std::string& refresh);
void revokeAllTokens(Db& db, int64_t userId);
void pruneTokens(Db& db, int64_t now);

}  // namespace aq::gw
