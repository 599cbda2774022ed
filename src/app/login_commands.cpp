/*
 * Answers the login page's commands and the application's launch from the local cache, the user
 * store and the gateway. Quick commands return their JSON directly, while submit, SMS and captcha
 * reply through a Done callback that may run later. The handlers share one LoginContext, and the
 * cache carries facts between them: a submit check that passes stores the phone that login.state
 * shows, and reply code 101 to a mode 1 submit stores the day for which login.state reports a
 * captcha. The captcha picture needs a session id, so launch, login.state and a captcha request
 * without one ask the gateway for it.
 */
#include "app/login_commands.h"

#include <chrono>
#include <cstdio>

#include <sodium.h>

#include "app/gateway_acts.h"
#include "app/gateway_reply.h"
#include "app/login_check.h"
#include "calc/blanks.h"
#include "store/local_store.h"

namespace aq {

namespace {

constexpr const char* kLastLoginPhone = "lastLoginPhone";
constexpr const char* kShowCaptcha = "showCaptcha";
constexpr const char* kUserAgreement = "userAgreement";
constexpr const char* kCaptchaFailed = "加载图形验证码失败！";

std::int64_t now(const LoginContext& ctx) { return readClock(ctx.nowMs); }

// A missing argument and one that is not a string both read as empty, so callers need no type
// checks of their own.
std::string text(const nlohmann::json& args, const char* name) {
    auto it = args.find(name);
    if (it == args.end() || !it->is_string()) return {};
    return trim(it->get<std::string>());
}

int mode(const nlohmann::json& args) {
    auto it = args.find("mode");
    // A missing or non-integer mode becomes 0, which the range check below refuses with the same
    // error as any other bad value.
    const int m = (it != args.end() && it->is_number_integer()) ? it->get<int>() : 0;
    if (m < 1 || m > 3) throw CommandError("mode must be 1, 2 or 3");
    return m;
}

nlohmann::json state(LoginContext& ctx, const nlohmann::json& args) {
    LoginContext* c = &ctx;
    const std::string redirect = text(args, "redirectToolId");
    if (!redirect.empty()) {
        nlohmann::ordered_json record;
        // At most nine digits count as a number: 999999999 still fits an int, so std::stoi cannot
        // overflow. A longer run of digits is stored as text, as is anything with another
        // character in it.
        const bool digits = redirect.find_first_not_of("0123456789") == std::string::npos && redirect.size() < 10;
        if (digits) record["toolId"] = std::stoi(redirect);
        else record["toolId"] = redirect;
        cacheSave(c->cache, "redirect", record);
    }
    const auto phone = cacheLoadOrNull(c->cache, kLastLoginPhone);
    const bool captcha = captchaAskedToday(c->cache, now(*c));
    // The page is about to show a captcha, and captcha() refuses to fetch one while the session id
    // is empty.
    if (captcha) c->gateway.ensureSessionId("login");
    return nlohmann::json{{"phone", phone.is_string() ? phone.get<std::string>() : ""},
                          {"captchaToday", captcha},
                          {"serviceUrl", c->serviceUrl}};
}

nlohmann::json check(LoginContext& ctx, const nlohmann::json& args) {
    // Any purpose other than "sms", a missing one included, is checked as a submit and so also
    // stores the phone.
    const bool sms = args.value("purpose", "") == "sms";
    const LoginInput in = loginInputFromJson(args.value("fields", nlohmann::json::object()));
    const auto failure = checkLoginInput(in, sms ? LoginCheckPurpose::SendSms : LoginCheckPurpose::Submit);
    if (failure) return nlohmann::json{{"ok", false}, {"message", failure->message}, {"duration", failure->durationMs}};
    // A submit that passes remembers the number, even if the send is throttled away.
    if (!sms) cacheSave(ctx.cache, kLastLoginPhone, trim(in.phone));
    return nlohmann::json{{"ok", true}};
}

void submit(LoginContext& ctx, const nlohmann::json& args, Commands::Done done) {
    LoginContext* c = &ctx;
    const int m = mode(args);
    const std::string phone = text(args, "phone");
    const std::string password = text(args, "password");
    const std::string captcha = text(args, "captcha");
    const std::string sms = text(args, "smsCode");
    // Runs when the gateway replies, perhaps after submit() has returned, so it copies the mode
    // and `done` and keeps a pointer to the long-lived context rather than to any local. A failed
    // request is rejected with its error, but a reply with a non-zero code still counts as a
    // success here, and the page learns the outcome from the summary.
    auto finish = [c, m, done](const GatewayResult& r) {
        if (!r.ok) return done(CommandReply{false, nullptr, r.error});
        const int code = replyCode(r.reply);
        // Mode 3 resets a password and stores no user data, even when it succeeds.
        if (code == 0 && (m == 1 || m == 2)) c->users.setUserData(userOf(r.reply));
        // captchaAskedToday() reads this record back. It needs both the UTC date and the boolean,
        // in exactly these forms.
        if (code == 101 && m == 1) {
            nlohmann::ordered_json record;
            record["date"] = utcDate(now(*c));
            record["show"] = true;
            cacheSave(c->cache, kShowCaptcha, record);
        }
        done(CommandReply{true, replySummary(r.reply), {}});
    };
    // The page shows its own loading toast, so the acts get none.
    const ToastFn noToast;
    if (m == 1) loginByPass(c->gateway, noToast, phone, password, captcha, finish);
    else if (m == 2) regNewUser(c->gateway, noToast, phone, password, captcha, sms, finish, text(args, "inviteCode"));
    else resetPass(c->gateway, noToast, phone, password, captcha, sms, finish);
}

void captcha(LoginContext& ctx, Commands::Done done) {
    if (ctx.gateway.sessionId().empty()) {
        // Ask now, so that the next click finds a session.
        ctx.gateway.ensureSessionId("login");
        return done(CommandReply{false, nullptr, kCaptchaFailed});
    }
    // A gateway error and bytes that are not a known picture format end in the same message,
    // because both leave the URL empty.
    ctx.gateway.fetchCaptcha([done](std::string picture, std::string error) {
        std::string url = error.empty() ? pictureDataUrl(picture) : std::string();
        if (url.empty()) return done(CommandReply{false, nullptr, kCaptchaFailed});
        done(CommandReply{true, nlohmann::json{{"picture", url}}, {}});
    });
}

}  // namespace

// Rounds down to whole days, so instants before 1970 land on the right day too: 86400000 gives
// "1970-01-02" and -1 gives "1969-12-31".
std::string utcDate(std::int64_t ms) {
    using namespace std::chrono;
    const sys_days day = floor<days>(sys_time<milliseconds>(milliseconds(ms)));
    const year_month_day ymd(day);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                  static_cast<unsigned>(ymd.day()));
    return buf;
}

// Compares the stored date with today's instead of deleting old records, so yesterday's record
// simply stops matching at UTC midnight. A missing record or one with fields of the wrong type
// counts as not asked.
bool captchaAskedToday(Cache& cache, std::int64_t nowMs) {
    const auto entry = cacheLoadOrNull(cache, kShowCaptcha);
    if (!entry.is_object()) return false;
    const auto date = entry.find("date");
    const auto show = entry.find("show");
    return date != entry.end() && date->is_string() && *date == utcDate(nowMs) && show != entry.end() &&
           show->is_boolean() && show->get<bool>();
}

// Chooses the type by the leading signature bytes; rfind with position 0 looks at the start alone
// and does not scan the whole picture.
std::string pictureDataUrl(const std::string& bytes) {
    const char* type = nullptr;
    if (bytes.rfind("\x89PNG\r\n\x1a\n", 0) == 0) type = "image/png";
    else if (bytes.rfind("GIF87a", 0) == 0 || bytes.rfind("GIF89a", 0) == 0) type = "image/gif";
    else if (bytes.rfind("\xFF\xD8\xFF", 0) == 0) type = "image/jpeg";
    if (type == nullptr) return {};
    const int variant = sodium_base64_VARIANT_ORIGINAL;
    // The encoded length includes a terminating NUL: 3 bytes need 4 characters plus 1, so the
    // buffer holds 5 and is cut to 4 below.
    std::string b64(sodium_base64_ENCODED_LEN(bytes.size(), variant), '\0');
    sodium_bin2base64(b64.data(), b64.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      variant);
    b64.resize(b64.size() - 1);  // the terminating NUL
    return std::string("data:") + type + ";base64," + b64;
}

LoginPageCommands::LoginPageCommands(Commands& commands, LoginContext ctx) : ctx_(std::move(ctx)) {
    // The handlers keep this pointer into the object itself, which is why the class cannot be
    // copied and must outlive their use.
    LoginContext* c = &ctx_;
    commands.add({
        // Start of the page application: session id without waiting, then the login check.
        {"app.launch",
         [c](const nlohmann::json&) {
             c->gateway.ensureSessionId("app");
             if (c->users.isLoggedInUser()) return nlohmann::json{{"loggedIn", true}};
             c->options.reset();
             c->users.clearUserData();
             return nlohmann::json{{"loggedIn", false}};
         }},
        {"login.state", [c](const nlohmann::json& args) { return state(*c, args); }},
        {"login.check", [c](const nlohmann::json& args) { return check(*c, args); }},
        {"login.submit", [c](const nlohmann::json& args, Commands::Done done) { submit(*c, args, std::move(done)); }},
        {"login.sendSms",
         [c](const nlohmann::json& args, Commands::Done done) {
             sendPhoneCode(c->gateway, ToastFn{}, text(args, "phone"), text(args, "captcha"), replyOrReject(done));
         }},
        {"login.captcha", [c](const nlohmann::json&, Commands::Done done) { captcha(*c, std::move(done)); }},
        {"login.skip",
         [c](const nlohmann::json&) {
             const auto agreed = cacheLoadOrNull(c->cache, kUserAgreement);
             // The consent is the string "true" as login.agree saves it; a JSON boolean would not
             // match and the popup would show again.
             if (!(agreed.is_string() && agreed == "true")) return nlohmann::json{{"popup", true}};
             c->users.clearUserData();
             return nlohmann::json{{"popup", false}};
         }},
        {"login.agree",
         [c](const nlohmann::json&) {
             cacheSave(c->cache, kUserAgreement, "true");
             c->users.clearUserData();
             return nlohmann::json::object();
         }},
        {"login.forgetPhone",
         [c](const nlohmann::json&) {
             cacheRemove(c->cache, kLastLoginPhone);
             return nlohmann::json::object();
         }},
    });
}

}  // namespace aq
