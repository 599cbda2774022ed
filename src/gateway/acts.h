#pragma once
// The gateway's acts. Each answers one request; the dispatcher has already
// resolved the caller's tokens and holds the store's lock and transaction.
#include "gateway/service.h"

namespace aq::gw {

Reply actGetSessionID(Call& c);
Reply actSendPhoneCode(Call& c);
Reply actRegNewUser(Call& c);
Reply actResetPass(Call& c);
Reply actLoginByPass(Call& c);
Reply actLogout(Call& c);
Reply actRefreshUser(Call& c);
Reply actGetWebData(Call& c);
Reply actSyncOption(Call& c);
Reply actGetInviteData(Call& c);
Reply actGetGongDanData(Call& c);
Reply actPostNewGongDan(Call& c);
Reply actPostReplyGongDan(Call& c);
Reply actCloseGongDan(Call& c);
Reply actCheckUpdate(Call& c);
Reply actGetWhatsNew(Call& c);

// The account record the client keeps.
nlohmann::ordered_json userRecord(Service& svc, int64_t uid);
// 1 while an open work order has a staff message the user has not loaded.
int haveGDReply(Db& db, int64_t uid);

}  // namespace aq::gw
