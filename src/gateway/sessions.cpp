#include "gateway/sessions.h"

#include "gateway/crypto.h"
#include "gateway/db.h"
#include "gateway/policy.h"

namespace aq::gw {

std::string createSession(Db& db, int64_t now) {
    std::string id = randomHex(16);
    db.prepare("INSERT INTO sessions(id_hash, created_at, last_seen) VALUES(?,?,?)")
        .bind(secretDigest(id), now, now)
        .run();
    return id;
}

std::optional<std::string> findSession(Db& db, const std::string& id, int64_t now) {
    if (id.empty() || id == "null" || id.size() > 128) return std::nullopt;
    std::string hash = secretDigest(id);
    auto st = db.prepare("SELECT last_seen FROM sessions WHERE id_hash=?");
    st.bind(hash);
    if (!st.step() || now - st.i64(0) > policy::kSessionIdle) return std::nullopt;
    db.prepare("UPDATE sessions SET last_seen=? WHERE id_hash=?").bind(now, hash).run();
    return hash;
}

void pruneSessions(Db& db, int64_t now) {
    db.prepare("DELETE FROM sessions WHERE last_seen<?").bind(now - policy::kSessionIdle).run();
}

}  // namespace aq::gw
