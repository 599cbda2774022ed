#pragma once
// Input check of the login page: phone, password, captcha and SMS code.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace aq {

struct LoginInput {
    std::string phone;
    std::string password;
    std::string captcha;
    std::string smsCode;
    bool captchaShown = false;
    bool smsShown = false;
    bool agreed = false;
};

// Sending the SMS code checks everything but the SMS code itself.
enum class LoginCheckPurpose { Submit, SendSms };

struct LoginCheckFailure {
    std::string message;
    int durationMs = 1500;
};

// The first failing rule, or nothing when the input may be sent.
std::optional<LoginCheckFailure> checkLoginInput(const LoginInput& in, LoginCheckPurpose purpose);

// Reads the page's field record ({phone, password, captcha, smsCode,
// captchaShown, smsShown, agreed}); missing members count as empty or false.
LoginInput loginInputFromJson(const nlohmann::json& j);

// Number of Unicode code points of UTF-8 text (invalid bytes count one each).
std::size_t utf8Length(const std::string& s);

}  // namespace aq
