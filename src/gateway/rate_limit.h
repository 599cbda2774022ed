#pragma once
// Sliding-window counters kept in the database, so limits survive a restart.
#include <cstdint>
#include <string>

namespace aq::gw {

class Db;

int countAttempts(Db& db, const std::string& bucket, int64_t since);
void recordAttempt(Db& db, const std::string& bucket, int64_t at);
void clearAttempts(Db& db, const std::string& bucket);
int64_t lastAttempt(Db& db, const std::string& bucket);  // 0 when none
void pruneAttempts(Db& db, int64_t before);

}  // namespace aq::gw
