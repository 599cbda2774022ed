#include "gateway/rate_limit.h"

#include "gateway/db.h"

namespace aq::gw {

int countAttempts(Db& db, const std::string& bucket, int64_t since) {
    auto st = db.prepare("SELECT count(*) FROM attempts WHERE bucket=? AND at>?");
    st.bind(bucket, since);
    return st.step() ? static_cast<int>(st.i64(0)) : 0;
}

void recordAttempt(Db& db, const std::string& bucket, int64_t at) {
    db.prepare("INSERT INTO attempts(bucket, at) VALUES(?,?)").bind(bucket, at).run();
}

void clearAttempts(Db& db, const std::string& bucket) {
    db.prepare("DELETE FROM attempts WHERE bucket=?").bind(bucket).run();
}

int64_t lastAttempt(Db& db, const std::string& bucket) {
    auto st = db.prepare("SELECT max(at) FROM attempts WHERE bucket=?");
    st.bind(bucket);
    return st.step() && !st.isNull(0) ? st.i64(0) : 0;
}

void pruneAttempts(Db& db, int64_t before) { db.prepare("DELETE FROM attempts WHERE at<?").bind(before).run(); }

}  // namespace aq::gw
