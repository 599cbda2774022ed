#include "gateway/dispatch.h"

#include <iostream>
#include <unordered_map>

#include "gateway/acts.h"
#include "gateway/captcha.h"
#include "gateway/rate_limit.h"
#include "gateway/sessions.h"
#include "gateway/sms.h"
#include "gateway/tokens.h"
#include "gateway/validate.h"

namespace aq::gw {
namespace {

struct ActSpec {
    Reply (*fn)(Call&);
    bool login;
    bool hashes;  // defers to the hashing pool
};

const std::unordered_map<std::string, ActSpec>& actTable() {
    static const std::unordered_map<std::string, ActSpec> table = {
        {"getSessionID", {actGetSessionID, false, false}},
        {"getWebData", {actGetWebData, false, false}},
        {"loginByPass", {actLoginByPass, false, true}},
        {"sendPhoneCode", {actSendPhoneCode, false, false}},
        {"regNewUser", {actRegNewUser, false, true}},
        {"resetPass", {actResetPass, false, true}},
        {"logout", {actLogout, false, false}},
        {"refreshUser", {actRefreshUser, true, false}},
        {"syncOption", {actSyncOption, true, false}},
        {"getInviteData", {actGetInviteData, true, false}},
        {"getGongDanData", {actGetGongDanData, true, false}},
        {"postNewGongDan", {actPostNewGongDan, true, false}},
        {"postReplyGongDan", {actPostReplyGongDan, true, false}},
        {"closeGongDan", {actCloseGongDan, true, false}},
        {"checkUpdate", {actCheckUpdate, false, false}},
        {"getWhatsNew", {actGetWhatsNew, false, false}},
    };
    return table;
}

void pruneIfDue(Service& svc, Db& db, int64_t now) {
    int64_t last = svc.lastPrune.load();
    if (now - last < 600 || !svc.lastPrune.compare_exchange_strong(last, now)) return;
    pruneAttempts(db, now - 24 * 3600);
    pruneSessions(db, now);
    pruneCaptchas(db, now);
    pruneSmsCodes(db, now);
    pruneTokens(db, now);
}

// What every reply of a call with tokens carries.
void completeReply(Db& db, const std::string& act, const Call& call, const std::optional<TokenPair>& rotated,
                   Reply& reply) {
    if (rotated && !reply.tokens && act != "logout" && reply.code != 103) reply.tokens = rotated;
    if (call.uid && reply.code != 103) reply.haveGDReply = haveGDReply(db, *call.uid);
}

template <typename F>
void guarded(const ActDone& done, F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        done(failedResult(&e));
    } catch (...) {
        done(failedResult(nullptr));
    }
}

void finishDeferred(Service& svc, Db& db, const std::string& act, const std::shared_ptr<const ActRequest>& req,
                    std::optional<int64_t> uid, const std::optional<TokenPair>& rotated, const Deferred& d,
                    const ActDone& done) {
    Call call{svc, db, *req, uid, {}};
    Transaction tx(db);
    Reply reply = d.finish(call);
    completeReply(db, act, call, rotated, reply);
    tx.commit();
    done({200, reply.body()});
}

void runAct(Service& svc, Pools pools, Db& db, const std::string& act, const ActSpec& entry,
            const std::shared_ptr<const ActRequest>& req, const ActDone& done) {
    Call call{svc, db, *req, std::nullopt, {}};
    const int64_t now = svc.clock.now();
    Transaction tx(db);
    pruneIfDue(svc, db, now);
    std::optional<TokenPair> rotated;
    if (auto r = resolveTokens(db, req->field("accessToken"), req->field("refreshToken"), now)) {
        call.uid = r->userId;
        rotated = r->rotated;
    }
    Reply reply = entry.login && !call.uid ? expired() : entry.fn(call);
    if (!reply.deferred) {
        completeReply(db, act, call, rotated, reply);
        tx.commit();
        return done({200, reply.body()});
    }
    // The hashing runs with no transaction open, so no other call waits for it.
    tx.commit();
    auto d = reply.deferred;
    auto uid = call.uid;
    bool queued = pools.hash.trySubmit([&svc, pools, act, req, uid, rotated, d, done](Db*) {
        guarded(done, [&] {
            d->slow();
            pools.db.submit([&svc, act, req, uid, rotated, d, done](Db* db2) {
                guarded(done, [&] { finishDeferred(svc, *db2, act, req, uid, rotated, *d, done); });
            });
        });
    });
    if (!queued) done(busyResult());
}

}  // namespace

ActResult busyResult() { return {503, refuse("服务器繁忙，请稍后再试").body()}; }

ActResult failedResult(const std::exception* e) {
    std::cerr << "error: " << (e ? e->what() : "unknown") << "\n";
    return {500, refuse("服务器内部错误").body()};
}

void dispatchAct(Service& svc, Pools pools, std::shared_ptr<const ActRequest> req, ActDone done) {
    const std::string act = req->field("act");
    auto it = actTable().find(act);
    if (it == actTable().end()) return done({400, refuse("未知的操作").body()});
    // No person types a NUL, and PostgreSQL cannot keep one in text: refused
    // alike on every store rather than cut short on one.
    auto invalid = [](const std::string& s) { return !isValidUtf8(s) || s.find('\0') != std::string::npos; };
    for (const auto& [k, v] : req->form)
        if (invalid(k) || invalid(v)) return done({200, refuse("请求中含有无效字符").body()});

    // Reference data needs no account and no store: it is answered at once.
    if (act == "getWebData" && req->field("accessToken").empty()) return done({200, webDataReply(svc, *req).body()});

    const ActSpec& entry = it->second;
    if (entry.hashes && !pools.hash.hasRoom()) return done(busyResult());
    bool queued = pools.db.trySubmit([&svc, pools, act, entry, req, done](Db* db) {
        guarded(done, [&] { runAct(svc, pools, *db, act, entry, req, done); });
    });
    if (!queued) done(busyResult());
}

}  // namespace aq::gw
