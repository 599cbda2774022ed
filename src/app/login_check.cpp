#include "app/login_check.h"

#include <algorithm>
#include <string_view>

#include "calc/blanks.h"

namespace aq {

namespace {

constexpr std::string_view kPasswordSymbols = "`~!?@#$%^&*-_";

bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

bool phoneOk(const std::string& phone) {
    if (phone.size() < 11 || phone[0] != '1') return false;
    return std::all_of(phone.begin(), phone.end(), isAsciiDigit);
}

bool passwordCharsOk(const std::string& pw) {
    return std::all_of(pw.begin(), pw.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isAsciiDigit(c) ||
               kPasswordSymbols.find(c) != std::string_view::npos;
    });
}

std::string stringMember(const nlohmann::json& j, const char* name) {
    auto it = j.find(name);
    if (it == j.end() || it->is_null()) return {};
    if (it->is_string()) return it->get<std::string>();
    return it->dump();
}

bool boolMember(const nlohmann::json& j, const char* name) {
    auto it = j.find(name);
    return it != j.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

std::size_t utf8Length(const std::string& s) {
    std::size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

std::optional<LoginCheckFailure> checkLoginInput(const LoginInput& in, LoginCheckPurpose purpose) {
    if (!phoneOk(trim(in.phone))) return LoginCheckFailure{"手机号码不正确"};

    const std::string password = trim(in.password);
    const std::size_t pwLen = utf8Length(password);
    if (pwLen < 8 || pwLen > 20) return LoginCheckFailure{"密码不能小于8位"};
    if (!passwordCharsOk(password)) return LoginCheckFailure{"密码只能由A-Za-z0-9`~!?@#$%^&*-_组成", 2000};

    if (in.captchaShown && utf8Length(trim(in.captcha)) < 4) return LoginCheckFailure{"图形验证码不正确"};

    if (purpose == LoginCheckPurpose::Submit && in.smsShown && utf8Length(trim(in.smsCode)) < 4)
        return LoginCheckFailure{"手机验证码不正确"};

    if (!in.agreed) return LoginCheckFailure{"请阅读和勾选协议和政策"};
    return std::nullopt;
}

LoginInput loginInputFromJson(const nlohmann::json& j) {
    LoginInput in;
    if (!j.is_object()) return in;
    in.phone = stringMember(j, "phone");
    in.password = stringMember(j, "password");
    in.captcha = stringMember(j, "captcha");
    in.smsCode = stringMember(j, "smsCode");
    in.captchaShown = boolMember(j, "captchaShown");
    in.smsShown = boolMember(j, "smsShown");
    in.agreed = boolMember(j, "agreed");
    return in;
}

}  // namespace aq
