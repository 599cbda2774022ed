#include "gateway/tokens.h"

#include "gateway/crypto.h"
#include "gateway/policy.h"

namespace aq::gw {

static TokenPair freshPair() { return {randomHex(32), randomHex(32)}; }

TokenPair issueTokens(Db& db, int64_t userId, int64_t now) {
    TokenPair t = freshPair();
    db.prepare(
          "INSERT INTO tokens(user_id, access_hash, refresh_hash, access_expires, refresh_expires) "
          "VALUES(?,?,?,?,?)")
        .bind(userId, secretDigest(t.access), secretDigest(t.refresh), now + policy::kAccessLife,
              now + policy::kRefreshLife)
        .run();
    return t;
}

std::optional<Resolved> resolveTokens(Db& db, const std::string& access, const std::string& refresh, int64_t now) {
    if (access.empty() || access.size() > 256 || refresh.size() > 256) return std::nullopt;
    const std::string ah = secretDigest(access), rh = secretDigest(refresh);
    {
        auto st = db.prepare(
            "SELECT id, user_id, access_expires, refresh_hash, refresh_expires FROM tokens "
            "WHERE access_hash=?");
        st.bind(ah);
        if (st.step()) {
            int64_t id = st.i64(0), uid = st.i64(1);
            if (now < st.i64(2)) return Resolved{uid, std::nullopt};
            if (st.text(3) != rh || now >= st.i64(4)) return std::nullopt;
            TokenPair t = freshPair();
            db.prepare(
                  "UPDATE tokens SET prev_access_hash=access_hash, prev_refresh_hash=refresh_hash, "
                  "prev_valid_until=?, access_hash=?, refresh_hash=?, access_expires=?, "
                  "refresh_expires=? WHERE id=?")
                .bind(now + policy::kRotationGrace, secretDigest(t.access), secretDigest(t.refresh),
                      now + policy::kAccessLife, now + policy::kRefreshLife, id)
                .run();
            return Resolved{uid, t};
        }
    }
    auto st = db.prepare(
        "SELECT user_id FROM tokens WHERE prev_access_hash=? AND prev_refresh_hash=? "
        "AND prev_valid_until>?");
    st.bind(ah, rh, now);
    if (st.step()) return Resolved{st.i64(0), std::nullopt};
    return std::nullopt;
}

void revokeTokens(Db& db, const std::string& access, const std::string& refresh) {
    if (access.empty()) return;
    // Either the current pair or the one just replaced ends the same login.
    db.prepare("DELETE FROM tokens WHERE access_hash=? OR (prev_access_hash=? AND prev_refresh_hash=?)")
        .bind(secretDigest(access), secretDigest(access), secretDigest(refresh))
        .run();
}

void revokeAllTokens(Db& db, int64_t userId) { db.prepare("DELETE FROM tokens WHERE user_id=?").bind(userId).run(); }

void pruneTokens(Db& db, int64_t now) { db.prepare("DELETE FROM tokens WHERE refresh_expires<?").bind(now).run(); }

}  // namespace aq::gw
