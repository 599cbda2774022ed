#pragma once
// One call per service act. Each sends `act`, then its own fields in the
// service's order; the client appends the common fields. Completions run on
// the app thread with the reply envelope (callers look at `code`) or a failure text.
#include <optional>
#include <string>
#include <string_view>

#include "app/gateway_client.h"

namespace aq {

class OptionStore;
struct Cache;

// Lower-case hex MD5, the form in which the login password travels.
std::string md5Hex(std::string_view text);

void loginByPass(GatewayClient& g, const ToastFn& toast, const std::string& phone, const std::string& typedPassword,
                 const std::string& captcha, GatewayDone done);
void sendPhoneCode(GatewayClient& g, const ToastFn& toast, const std::string& phone, const std::string& captcha,
                   GatewayDone done);
// `inviteCode`, when not blank, names the user whose invitation brought this one.
void regNewUser(GatewayClient& g, const ToastFn& toast, const std::string& phone, const std::string& typedPassword,
                const std::string& captcha, const std::string& smsCode, GatewayDone done,
                const std::string& inviteCode = {});
void resetPass(GatewayClient& g, const ToastFn& toast, const std::string& phone, const std::string& typedPassword,
               const std::string& captcha, const std::string& smsCode, GatewayDone done);
void logout(GatewayClient& g, const ToastFn& toast, GatewayDone done);
void refreshUser(GatewayClient& g, const ToastFn& toast, GatewayDone done);
void getInviteData(GatewayClient& g, const ToastFn& toast, GatewayDone done);
void getGongDanData(GatewayClient& g, const ToastFn& toast, GatewayDone done);
// With a picture the order goes out as an upload, else as a plain request.
void postNewGongDan(GatewayClient& g, const ToastFn& toast, const std::string& title, const std::string& content,
                    const std::string& type, const std::optional<std::string>& picturePath, GatewayDone done);
void postReplyGongDan(GatewayClient& g, const ToastFn& toast, const std::string& gid, const std::string& content,
                      const std::optional<std::string>& picturePath, GatewayDone done);
void closeGongDan(GatewayClient& g, const ToastFn& toast, const std::string& gid, GatewayDone done);
void checkUpdate(GatewayClient& g, const ToastFn& toast, GatewayDone done);
void getWhatsNew(GatewayClient& g, const ToastFn& toast, GatewayDone done);

// Sends the option record and adopts the service's copy. Refuses at once,
// without a request, when nobody is logged in or the sync option is off.
void syncOption(GatewayClient& g, OptionStore& options, Cache& cache, const ToastFn& toast, GatewayDone done);

}  // namespace aq
