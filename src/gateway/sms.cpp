#include "gateway/sms.h"

#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>

#include "gateway/clock.h"
#include "gateway/crypto.h"
#include "gateway/db.h"
#include "gateway/policy.h"

namespace aq::gw {

void Outbox::send(const std::string& phone, const std::string& text, int64_t now) {
    std::string line = utcText(now) + "\t" + phone + "\t" + text + "\n";
    std::lock_guard lock(mu_);
    // Codes are secrets: the file is readable by the service's own user only.
    int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("cannot open the SMS outbox " + file_.string());
    ssize_t n = ::write(fd, line.data(), line.size());
    ::close(fd);
    if (n != static_cast<ssize_t>(line.size()))
        throw std::runtime_error("cannot write the SMS outbox " + file_.string());
}

static std::string codeDigest(const std::string& phone, const std::string& code) {
    return secretDigest(phone + ":" + code);
}

std::string issueSmsCode(Db& db, const std::string& phone, int64_t now) {
    std::string code = randomDigits(6);
    db.prepare(
          "INSERT INTO sms_codes(phone, code_hash, expires_at, failures) VALUES(?,?,?,0) "
          "ON CONFLICT(phone) DO UPDATE SET code_hash=excluded.code_hash, "
          "expires_at=excluded.expires_at, failures=0")
        .bind(phone, codeDigest(phone, code), now + policy::kSmsLife)
        .run();
    return code;
}

bool consumeSmsCode(Db& db, const std::string& phone, const std::string& given, int64_t now) {
    auto st = db.prepare("SELECT code_hash, expires_at, failures FROM sms_codes WHERE phone=?");
    st.bind(phone);
    if (!st.step()) return false;
    std::string hash = st.text(0);
    int64_t expires = st.i64(1);
    int64_t failures = st.i64(2);
    if (now >= expires) {
        db.prepare("DELETE FROM sms_codes WHERE phone=?").bind(phone).run();
        return false;
    }
    if (hash == codeDigest(phone, given)) {
        db.prepare("DELETE FROM sms_codes WHERE phone=?").bind(phone).run();
        return true;
    }
    if (failures + 1 >= policy::kSmsFailures) db.prepare("DELETE FROM sms_codes WHERE phone=?").bind(phone).run();
    else db.prepare("UPDATE sms_codes SET failures=failures+1 WHERE phone=?").bind(phone).run();
    return false;
}

void pruneSmsCodes(Db& db, int64_t now) { db.prepare("DELETE FROM sms_codes WHERE expires_at<=?").bind(now).run(); }

}  // namespace aq::gw
