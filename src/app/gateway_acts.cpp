/*
 * Builds the form fields for the service's acts and hands them to the gateway client. The acts
 * differ in their fields and loading text, and nearly all go through one small helper; the two
 * that may carry a picture choose between a plain request and an upload. Nothing is kept here
 * between calls. Replies are not inspected either: `done` is passed straight on to the client.
 */
#include "app/gateway_acts.h"

#include <openssl/evp.h>

#include <stdexcept>

#include "calc/blanks.h"

namespace aq {

namespace {

// A null `loading` becomes an empty title, which the client takes as a request to show no loading
// toast.
void send(GatewayClient& g, const ToastFn& toast, FormFields fields, const char* loading, GatewayDone done) {
    g.gatewayRequest({std::move(fields), loading ? loading : "", toast}, std::move(done));
}

// Both branches send the same fields under the same loading text; only the transport differs. An
// empty path counts as no picture, just like an absent one, so the upload branch has a path to
// work with.
void sendMaybeWithPicture(GatewayClient& g, const ToastFn& toast, FormFields fields,
                          const std::optional<std::string>& picture, GatewayDone done) {
    if (picture && !picture->empty()) {
        GatewayUploadCall call;
        call.formData = std::move(fields);
        call.filePath = *picture;
        call.loadingTitle = "加载中...";
        call.showMyToast = toast;
        g.gatewayUpload(std::move(call), std::move(done));
    } else {
        send(g, toast, std::move(fields), "加载中...", std::move(done));
    }
}

}  // namespace

// Hashes the bytes exactly as given, with no trimming or change of encoding, so a trailing space
// gives another digest. The 16 digest bytes become 32 characters.
std::string md5Hex(std::string_view text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    // EVP_Digest returns 1 on success. Any other result throws, so a half-filled digest is not
    // turned into text.
    if (EVP_Digest(text.data(), text.size(), digest, &size, EVP_md5(), nullptr) != 1)
        throw std::runtime_error("MD5 failed");
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < size; ++i) {
        // High half first, then low: byte 0x3A gives "3" and then "a". Small bytes keep their
        // leading zero, so 0x05 gives "05".
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 0x0F];
    }
    return out;
}

// Takes the password as typed and hashes it here, so callers must not hash it beforehand or it
// would be hashed twice.
void loginByPass(GatewayClient& g, const ToastFn& toast, const std::string& phone, const std::string& typedPassword,
                 const std::string& captcha, GatewayDone done) {
    send(g, toast,
         {{"act", "loginByPass"}, {"username", phone}, {"password", md5Hex(typedPassword)}, {"codeCaptcha", captcha}},
         "登录中...", std::move(done));
}

void sendPhoneCode(GatewayClient& g, const ToastFn& toast, const std::string& phone, const std::string& captcha,
                   GatewayDone done) {
    send(g, toast, {{"act", "sendPhoneCode"}, {"phone", phone}, {"codeCaptcha", captcha}}, "发送中...",
         std::move(done));
}

void regNewUser(GatewayClient& g, const ToastFn& toast, const std::string& phone, const std::string& typedPassword,
                const std::string& captcha, const std::string& smsCode, GatewayDone done,
                const std::string& inviteCode) {
    FormFields fields{{"act", "regNewUser"},
                      {"username", phone},
                      {"password", typedPassword},
                      {"codeCaptcha", captcha},
                      {"codePhone", smsCode}};
    // The field is left out altogether for a blank code. Otherwise the trimmed text goes last of
    // the act's own fields: " AB1 " is sent as YQCode=AB1.
    if (std::string code = trim(inviteCode); !code.empty()) fields.push_back({"YQCode", std::move(code)});
    send(g, toast, std::move(fields), "注册中...", std::move(done));
}

void resetPass(GatewayClient& g, const ToastFn& toast, const std::string& phone, const std::string& typedPassword,
               const std::string& captcha, const std::string& smsCode, GatewayDone done) {
    send(g, toast,
         {{"act", "resetPass"},
          {"username", phone},
          {"password", typedPassword},
          {"codeCaptcha", captcha},
          {"codePhone", smsCode}},
         "重置中...", std::move(done));
}

void logout(GatewayClient& g, const ToastFn& toast, GatewayDone done) {
    send(g, toast, {{"act", "logout"}}, "退出中...", std::move(done));
}

// Runs without a loading toast, but the toast function is still passed so the client can show its
// offline message.
void refreshUser(GatewayClient& g, const ToastFn& toast, GatewayDone done) {
    send(g, toast, {{"act", "refreshUser"}}, nullptr, std::move(done));
}

void getInviteData(GatewayClient& g, const ToastFn& toast, GatewayDone done) {
    send(g, toast, {{"act", "getInviteData"}}, "加载中...", std::move(done));
}

void getGongDanData(GatewayClient& g, const ToastFn& toast, GatewayDone done) {
    send(g, toast, {{"act", "getGongDanData"}}, "加载中...", std::move(done));
}

// An upload and a plain request end in the same kind of result, so `done` need not know whether a
// picture was sent.
void postNewGongDan(GatewayClient& g, const ToastFn& toast, const std::string& title, const std::string& content,
                    const std::string& type, const std::optional<std::string>& picturePath, GatewayDone done) {
    // "Titel" is the service's spelling.
    sendMaybeWithPicture(g, toast, {{"act", "postNewGongDan"}, {"Titel", title}, {"center", content}, {"type", type}},
                         picturePath, std::move(done));
}

// `gid` says which order the reply belongs to; the picture follows the same rule as for a new
// order.
void postReplyGongDan(GatewayClient& g, const ToastFn& toast, const std::string& gid, const std::string& content,
                      const std::optional<std::string>& picturePath, GatewayDone done) {
    sendMaybeWithPicture(g, toast, {{"act", "postReplyGongDan"}, {"gid", gid}, {"center", content}}, picturePath,
                         std::move(done));
}

void closeGongDan(GatewayClient& g, const ToastFn& toast, const std::string& gid, GatewayDone done) {
    send(g, toast, {{"act", "closeGongDan"}, {"gid", gid}}, "加载中...", std::move(done));
}

// Sends no version of its own, as the client adds `ver` to the common fields of every act.
void checkUpdate(GatewayClient& g, const ToastFn& toast, GatewayDone done) {
    send(g, toast, {{"act", "checkUpdate"}}, "加载中...", std::move(done));
}

void getWhatsNew(GatewayClient& g, const ToastFn& toast, GatewayDone done) {
    send(g, toast, {{"act", "getWhatsNew"}}, "加载中...", std::move(done));
}

}  // namespace aq
