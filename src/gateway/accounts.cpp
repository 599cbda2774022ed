#include "gateway/captcha.h"
#include "gateway/crypto.h"
#include "gateway/policy.h"
#include "gateway/rate_limit.h"
#include "gateway/sessions.h"
#include "gateway/sms.h"
#include "gateway/tokens.h"
#include "gateway/validate.h"
#include "gateway/acts.h"

#include <memory>

namespace aq::gw {
namespace {

constexpr int64_t kHour = 3600, kDay = 24 * 3600;
const char* const kBadLogin = "手机号码或密码不正确";
const char* const kBadSms = "手机验证码不正确或已过期";

std::optional<std::string> session(Call& c) { return findSession(c.db, c.req.sessionId, c.now()); }

std::optional<int64_t> userByPhone(Db& db, const std::string& phone) {
    auto st = db.prepare("SELECT id FROM users WHERE phone=?");
    st.bind(phone);
    if (st.step()) return st.i64(0);
    return std::nullopt;
}

std::string newInviteCode(Db& db) {
    for (;;) {
        std::string code = randomFrom("ABCDEFGHJKLMNPQRSTUVWXYZ23456789", 8);
        auto st = db.prepare("SELECT 1 FROM users WHERE invite_code=?");
        st.bind(code);
        if (!st.step()) return code;
    }
}

std::string loginsBucket(int64_t uid) { return "login:ok:" + std::to_string(uid); }

// Same cost parameters as a stored hash; made once.
const std::string& dummyHash() {
    static const std::string h = passwordHash(randomHex(16));
    return h;
}

Reply loggedIn(Call& c, int64_t uid, std::string msg) {
    Reply r = ok(std::move(msg));
    r.user = userRecord(c, uid);
    r.data["user"] = *r.user;
    r.tokens = issueTokens(c.db, uid, c.now());
    c.uid = uid;
    return r;
}

// The checks shared by registration and reset, up to the SMS code. Returns a
// refusal, or nothing when the caller may go on.
std::optional<Reply> checkCodeForm(Call& c, const std::optional<std::string>& sess, const std::string& phone,
                                   const std::string& password) {
    if (!isPhone(phone)) return refuse("手机号码不正确");
    if (auto p = passwordProblem(password)) return refuse(*p);
    Db& db = c.db;
    const int64_t now = c.now();
    const std::string addrBucket = "reg:addr:" + c.req.address;
    const std::string sessBucket = sess ? "reg:session:" + *sess : std::string();
    if (countAttempts(db, addrBucket, now - kHour) >= policy::kRegisterPerAddressHour ||
        (sess && countAttempts(db, sessBucket, now - kHour) >= policy::kRegisterPerSessionHour))
        return refuse(kTooBusy);
    recordAttempt(db, addrBucket, now);
    if (sess) recordAttempt(db, sessBucket, now);
    CaptchaCheck cc = checkCaptcha(db, sess, trim(c.req.field("codeCaptcha")), now);
    if (cc != CaptchaCheck::Passed) return refuse(captchaRefusal(cc));
    return std::nullopt;
}

}  // namespace

Reply actGetSessionID(Call& c) {
    const std::string bucket = "session:addr:" + c.req.address;
    if (countAttempts(c.db, bucket, c.now() - kHour) >= policy::kSessionsPerAddressHour) return refuse(kTooBusy);
    recordAttempt(c.db, bucket, c.now());
    nlohmann::ordered_json data;
    data["session_id"] = createSession(c.db, c.now());
    return ok("获取成功", std::move(data));
}

Reply actSendPhoneCode(Call& c) {
    Db& db = c.db;
    const int64_t now = c.now();
    const std::string phone = trim(c.req.field("phone"));
    if (!isPhone(phone)) return refuse("手机号码不正确");
    auto sess = session(c);
    const std::string phoneBucket = "sms:phone:" + phone;
    const std::string addrBucket = "sms:addr:" + c.req.address;
    const std::string sessBucket = sess ? "sms:session:" + *sess : std::string();
    if (lastAttempt(db, phoneBucket) > now - policy::kSmsGap) return refuse("验证码发送太频繁，请60秒后再试");
    if (countAttempts(db, phoneBucket, now - kDay) >= policy::kSmsPerPhoneDay ||
        countAttempts(db, addrBucket, now - kHour) >= policy::kSmsPerAddressHour ||
        (sess && countAttempts(db, sessBucket, now - kHour) >= policy::kSmsPerSessionHour))
        return refuse(kTooBusy);
    CaptchaCheck cc = checkCaptcha(db, sess, trim(c.req.field("codeCaptcha")), now);
    if (cc != CaptchaCheck::Passed) return refuse(captchaRefusal(cc));

    recordAttempt(db, phoneBucket, now);
    recordAttempt(db, addrBucket, now);
    if (sess) recordAttempt(db, sessBucket, now);
    std::string code = issueSmsCode(db, phone, now);
    c.svc.outbox.send(phone, "【Aqualith】您的验证码是" + code + "，5分钟内有效，请勿告诉他人。", now);
    return ok("验证码已发送，请注意查收");
}

Reply actRegNewUser(Call& c) {
    Db& db = c.db;
    const int64_t now = c.now();
    const std::string phone = trim(c.req.field("username"));
    const std::string password = c.req.field("password");
    auto sess = session(c);
    if (auto refusal = checkCodeForm(c, sess, phone, password)) return *refusal;

    std::optional<int64_t> inviter;
    if (std::string yq = trim(c.req.field("YQCode")); !yq.empty()) {
        auto st = db.prepare("SELECT id FROM users WHERE invite_code=?");
        st.bind(yq);
        if (!st.step()) return refuse("邀请码无效");
        inviter = st.i64(0);
    }
    if (!consumeSmsCode(db, phone, trim(c.req.field("codePhone")), now)) return refuse(kBadSms);

    // Hashed before the phone is looked up, so a taken phone costs the same time.
    // The login sends the MD5 of the password, so that is what gets hashed.
    auto hash = std::make_shared<std::string>();
    return defer([hash, password] { *hash = passwordHash(md5Hex(password)); },
                 [hash, phone, inviter, sess](Call& c) {
                     Db& db = c.db;
                     if (userByPhone(db, phone)) return refuse("该手机号码已注册，请直接登录");
                     auto ins = db.prepare(
                         "INSERT INTO users(phone, pass_hash, nick, invite_code, invited_by, "
                         "created_at) VALUES(?,?,?,?,?,?) RETURNING id");
                     ins.bind(phone, *hash, "用户" + phone.substr(phone.size() - 4), newInviteCode(db), inviter,
                              c.now());
                     if (!ins.step()) throw DbError("account not stored");
                     const int64_t uid = ins.i64(0);
                     spendCaptcha(db, sess);
                     recordAttempt(db, loginsBucket(uid), c.now());
                     return loggedIn(c, uid, "注册成功");
                 });
}

Reply actResetPass(Call& c) {
    Db& db = c.db;
    const int64_t now = c.now();
    const std::string phone = trim(c.req.field("username"));
    const std::string password = c.req.field("password");
    auto sess = session(c);
    if (auto refusal = checkCodeForm(c, sess, phone, password)) return *refusal;
    if (!consumeSmsCode(db, phone, trim(c.req.field("codePhone")), now)) return refuse(kBadSms);
    auto hash = std::make_shared<std::string>();
    return defer([hash, password] { *hash = passwordHash(md5Hex(password)); },
                 [hash, phone, sess](Call& c) {
                     Db& db = c.db;
                     auto uid = userByPhone(db, phone);
                     if (!uid) return refuse("该手机号码未注册");
                     db.prepare("UPDATE users SET pass_hash=? WHERE id=?").bind(*hash, *uid).run();
                     // A new password ends every login made with the old one.
                     revokeAllTokens(db, *uid);
                     clearAttempts(db, "login:phone:" + phone);
                     spendCaptcha(db, sess);
                     return ok("密码重置成功，请使用新密码登录");
                 });
}

Reply actLoginByPass(Call& c) {
    Db& db = c.db;
    const int64_t now = c.now();
    const std::string phone = trim(c.req.field("username"));
    const std::string password = c.req.field("password");
    const std::string captcha = trim(c.req.field("codeCaptcha"));
    auto sess = session(c);

    const std::string addrBucket = "login:addr:" + c.req.address;
    const std::string phoneBucket = "login:phone:" + phone;
    const std::string sessBucket = sess ? "login:session:" + *sess : std::string();
    const bool phoneOk = isPhone(phone);
    if (countAttempts(db, addrBucket, now - kHour) >= policy::kLoginFailuresLockAddress ||
        (phoneOk && countAttempts(db, phoneBucket, now - kHour) >= policy::kLoginFailuresLockPhone))
        return refuse("登录失败次数过多，请1小时后再试");

    const bool needCaptcha =
        (phoneOk && countAttempts(db, phoneBucket, now - kDay) >= policy::kLoginFailuresBeforeCaptcha) ||
        (sess && countAttempts(db, sessBucket, now - kDay) >= policy::kLoginFailuresBeforeCaptcha);
    if (captcha.empty()) {
        if (needCaptcha) {
            Reply r;
            r.code = 101;
            r.msg = "请输入图形验证码";
            return r;
        }
    } else if (CaptchaCheck cc = checkCaptcha(db, sess, captcha, now); cc != CaptchaCheck::Passed) {
        return refuse(captchaRefusal(cc));
    }

    auto fail = [addrBucket, phoneBucket, sessBucket, sess, phoneOk](Db& db, int64_t at) {
        recordAttempt(db, addrBucket, at);
        if (phoneOk) recordAttempt(db, phoneBucket, at);
        if (sess) recordAttempt(db, sessBucket, at);
        return refuse(kBadLogin);
    };
    // Malformed input says nothing about accounts: it fails without hashing.
    if (!phoneOk || !isMd5Hex(password)) return fail(db, now);

    // An unknown phone is checked against a stand-in hash, so the answer takes as
    // long as for a registered phone with a wrong password.
    struct Check {
        std::optional<int64_t> uid;
        std::string stored = dummyHash();
        bool passed = false;
    };
    auto check = std::make_shared<Check>();
    {
        auto st = db.prepare("SELECT id, pass_hash FROM users WHERE phone=?");
        st.bind(phone);
        if (st.step()) {
            check->uid = st.i64(0);
            check->stored = st.text(1);
        }
    }
    return defer([check, password] { check->passed = passwordVerify(check->stored, password) && check->uid; },
                 [check, fail, phoneBucket, sessBucket, sess](Call& c) {
                     Db& db = c.db;
                     const int64_t now = c.now();
                     if (!check->passed) return fail(db, now);
                     const int64_t uid = *check->uid;
                     if (countAttempts(db, loginsBucket(uid), now - kDay) >= policy::kLoginsPerAccountDay)
                         return refuse(kTooBusy);
                     recordAttempt(db, loginsBucket(uid), now);
                     clearAttempts(db, phoneBucket);
                     if (sess) clearAttempts(db, sessBucket);
                     spendCaptcha(db, sess);
                     return loggedIn(c, uid, "登录成功");
                 });
}

Reply actLogout(Call& c) {
    revokeTokens(c.db, c.req.field("accessToken"), c.req.field("refreshToken"));
    c.uid.reset();
    return ok("已退出登录");
}

Reply actRefreshUser(Call& c) {
    Reply r = ok("用户信息已刷新");
    r.user = userRecord(c, *c.uid);
    r.data["user"] = *r.user;
    return r;
}

}  // namespace aq::gw
