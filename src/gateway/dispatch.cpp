#include "gateway/dispatch.h"

#include <unordered_map>

#include "gateway/acts.h"
#include "gateway/rate_limit.h"
#include "gateway/sessions.h"
#include "gateway/tokens.h"
#include "gateway/validate.h"

namespace aq::gw {
namespace {

struct ActSpec {
  Reply (*fn)(Call&);
  bool login;
};

const std::unordered_map<std::string, ActSpec>& actTable() {
  static const std::unordered_map<std::string, ActSpec> table = {
      {"getSessionID", {actGetSessionID, false}},
      {"getWebData", {actGetWebData, false}},
      {"loginByPass", {actLoginByPass, false}},
      {"sendPhoneCode", {actSendPhoneCode, false}},
      {"regNewUser", {actRegNewUser, false}},
      {"resetPass", {actResetPass, false}},
      {"logout", {actLogout, false}},
      {"refreshUser", {actRefreshUser, true}},
      {"syncOption", {actSyncOption, true}},
      {"getInviteData", {actGetInviteData, true}},
      {"getGongDanData", {actGetGongDanData, true}},
      {"postNewGongDan", {actPostNewGongDan, true}},
      {"postReplyGongDan", {actPostReplyGongDan, true}},
      {"closeGongDan", {actCloseGongDan, true}},
      {"checkUpdate", {actCheckUpdate, false}},
      {"getWhatsNew", {actGetWhatsNew, false}},
  };
  return table;
}

void pruneIfDue(Service& svc, int64_t now) {
  if (now - svc.lastPrune < 600) return;
  svc.lastPrune = now;
  pruneAttempts(svc.db, now - 24 * 3600);
  pruneSessions(svc.db, now);
  pruneTokens(svc.db, now);
}

}  // namespace

ActResult dispatchAct(Service& svc, const std::string& act, const ActRequest& req) {
  auto it = actTable().find(act);
  if (it == actTable().end()) return {400, refuse("未知的操作").body()};
  for (const auto& [k, v] : req.form)
    if (!isValidUtf8(k) || !isValidUtf8(v)) return {200, refuse("请求中含有无效字符").body()};

  Call call{svc, req, std::nullopt, {}};
  const std::string access = req.field("accessToken");
  // Reference data needs no account and no store: it must not queue behind logins.
  if (act == "getWebData" && access.empty()) return {200, actGetWebData(call).body()};

  std::lock_guard lock(svc.mu);
  const int64_t now = svc.clock.now();
  Transaction tx(svc.db);
  pruneIfDue(svc, now);
  std::optional<TokenPair> rotated;
  if (auto r = resolveTokens(svc.db, access, req.field("refreshToken"), now)) {
    call.uid = r->userId;
    rotated = r->rotated;
  }
  Reply reply = it->second.login && !call.uid ? expired() : it->second.fn(call);
  if (rotated && !reply.tokens && act != "logout" && reply.code != 103) reply.tokens = rotated;
  if (call.uid && reply.code != 103) reply.haveGDReply = haveGDReply(svc.db, *call.uid);
  tx.commit();
  return {200, reply.body()};
}

}  // namespace aq::gw
