#pragma once
// Picture captchas bound to a session. A wrong answer spends the captcha; a
// right one stays good for a few follow-up requests of the same session (the
// login page sends it with the SMS request and again with the registration).
#include <cstdint>
#include <optional>
#include <string>

namespace aq::gw {

class Db;

enum class CaptchaCheck { Passed, Empty, Wrong, Missing };

std::string issueCaptcha(Db& db, const std::string& sessionHash, int64_t now);
CaptchaCheck checkCaptcha(Db& db, const std::optional<std::string>& sessionHash, const std::string& given, int64_t now);
void spendCaptcha(Db& db, const std::optional<std::string>& sessionHash);
// Drops expired and used-up captchas.
void pruneCaptchas(Db& db, int64_t now);
// The refusal text for every outcome but Passed.
std::string captchaRefusal(CaptchaCheck c);

// A PNG of the text with noise, drawn with libgd.
std::string drawCaptcha(const std::string& text);

}  // namespace aq::gw
