#include "gateway/captcha.h"

#include <sodium.h>

#include "gateway/crypto.h"
#include "gateway/db.h"
#include "gateway/policy.h"

namespace aq::gw {

std::string issueCaptcha(Db& db, const std::string& sessionHash, int64_t now) {
    std::string answer = randomDigits(5);
    db.prepare(
          "INSERT INTO captchas(session_hash, answer, expires_at, uses, issue_no) "
          "VALUES(?,?,?,0,(SELECT coalesce(max(issue_no),0)+1 FROM captchas)) "
          "ON CONFLICT(session_hash) DO UPDATE SET answer=excluded.answer, "
          "expires_at=excluded.expires_at, uses=0, issue_no=excluded.issue_no")
        .bind(sessionHash, answer, now + policy::kCaptchaLife)
        .run();
    return answer;
}

CaptchaCheck checkCaptcha(Db& db, const std::optional<std::string>& sessionHash, const std::string& given,
                          int64_t now) {
    if (given.empty()) return CaptchaCheck::Empty;
    if (!sessionHash) return CaptchaCheck::Missing;
    auto st = db.prepare("SELECT answer, expires_at, uses FROM captchas WHERE session_hash=?");
    st.bind(*sessionHash);
    if (!st.step()) return CaptchaCheck::Missing;
    std::string answer = st.text(0);
    int64_t expires = st.i64(1), uses = st.i64(2);
    if (now >= expires || uses >= policy::kCaptchaUses) {
        spendCaptcha(db, sessionHash);
        return CaptchaCheck::Missing;
    }
    bool right = answer.size() == given.size() && sodium_memcmp(answer.data(), given.data(), answer.size()) == 0;
    if (!right) {
        spendCaptcha(db, sessionHash);
        return CaptchaCheck::Wrong;
    }
    db.prepare("UPDATE captchas SET uses=uses+1 WHERE session_hash=?").bind(*sessionHash).run();
    return CaptchaCheck::Passed;
}

void spendCaptcha(Db& db, const std::optional<std::string>& sessionHash) {
    if (sessionHash) db.prepare("DELETE FROM captchas WHERE session_hash=?").bind(*sessionHash).run();
}

void pruneCaptchas(Db& db, int64_t now) {
    db.prepare("DELETE FROM captchas WHERE expires_at<=? OR uses>=?").bind(now, policy::kCaptchaUses).run();
}

std::string captchaRefusal(CaptchaCheck c) {
    switch (c) {
        case CaptchaCheck::Empty:
            return "请输入图形验证码";
        case CaptchaCheck::Wrong:
            return "图形验证码不正确，请重新输入";
        case CaptchaCheck::Missing:
            return "图形验证码已失效，请刷新后重试";
        case CaptchaCheck::Passed:
            break;
    }
    return {};
}

}  // namespace aq::gw
