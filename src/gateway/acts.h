#pragma once
// The gateway's acts. Each answers one request; the dispatcher has already
// resolved the caller's tokens and holds a transaction on its own connection.
#include "gateway/service.h"

namespace aq::gw {

// The answer to anything asked for too often.
inline constexpr const char* kTooBusy = "操作太频繁，请稍后再试";

Reply actGetSessionID(Call& c);
Reply actSendPhoneCode(Call& c);
Reply actRegNewUser(Call& c);
Reply actResetPass(Call& c);
Reply actLoginByPass(Call& c);
Reply actLogout(Call& c);
Reply actRefreshUser(Call& c);
Reply actGetWebData(Call& c);
// getWebData needs no store, so it can be answered without a database worker.
Reply webDataReply(const Service& svc, const ActRequest& req);
Reply actSyncOption(Call& c);
Reply actGetInviteData(Call& c);
Reply actGetGongDanData(Call& c);
Reply actPostNewGongDan(Call& c);
Reply actPostReplyGongDan(Call& c);
Reply actCloseGongDan(Call& c);
Reply actCheckUpdate(Call& c);
Reply actGetWhatsNew(Call& c);

// The account record the client keeps.
nlohmann::ordered_json userRecord(Call& c, int64_t uid);
// 1 while an open work order has a staff message the user has not loaded.
int haveGDReply(Db& db, int64_t uid);

}  // namespace aq::gw
