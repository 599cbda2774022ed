/*
 * Runs the login form check over a table of small edits to one passing form, then tests the JSON
 * reader and the character counter that go with it. Each row starts from a fresh valid() input,
 * changes it, and names the message and display time expected, or nullptr for a pass. Because the
 * base form passes, a refusal comes from the row's own edit. Rows that break two fields at once
 * pin down which check answers first.
 */
#include "app/login_check.h"

#include <gtest/gtest.h>

namespace aq {
namespace {

constexpr const char* kPhoneBad = "手机号码不正确";
// Expected both for 7 characters and for 21, so the accepted length runs from 8 to 20. Seven
// Chinese characters also get this text and not kPwChars, which shows that length is tested before
// the character set.
constexpr const char* kPwLen = "密码不能小于8位";
constexpr const char* kPwChars = "密码只能由A-Za-z0-9`~!?@#$%^&*-_组成";
constexpr const char* kCaptcha = "图形验证码不正确";
constexpr const char* kSms = "手机验证码不正确";
constexpr const char* kAgree = "请阅读和勾选协议和政策";

// Both optional rows are shown and the agreement is ticked, so the captcha, SMS and agreement
// checks are all active when a table row breaks one of them.
LoginInput valid() {
    LoginInput in;
    in.phone = "13800138000";
    in.password = "abcd1234";
    in.captcha = "1234";
    in.smsCode = "5678";
    in.captchaShown = true;
    in.smsShown = true;
    in.agreed = true;
    return in;
}

struct Case {
    const char* name;
    // A plain function pointer, so the lambdas in the table must not capture anything.
    void (*change)(LoginInput&);
    LoginCheckPurpose purpose;
    const char* message;  // nullptr: the input passes
    // Compared only when message is set; passing rows hold 0 as filler. The character-set message
    // is expected to last 2000, the others 1500.
    int durationMs;
};

const Case kCases[] = {
    {"valid submit", [](LoginInput&) {}, LoginCheckPurpose::Submit, nullptr, 0},
    {"phone of 10 digits", [](LoginInput& in) { in.phone = "1380013800"; }, LoginCheckPurpose::Submit, kPhoneBad, 1500},
    {"phone of 11 digits starting with 2", [](LoginInput& in) { in.phone = "23800138000"; }, LoginCheckPurpose::Submit,
     kPhoneBad, 1500},
    {"longer phone starting with 1", [](LoginInput& in) { in.phone = "1380013800012"; }, LoginCheckPurpose::Submit,
     nullptr, 0},
    {"phone with blanks around", [](LoginInput& in) { in.phone = "  13800138000 "; }, LoginCheckPurpose::Submit,
     nullptr, 0},
    {"phone with a letter", [](LoginInput& in) { in.phone = "1380013800a"; }, LoginCheckPurpose::Submit, kPhoneBad,
     1500},
    {"phone with an inner blank", [](LoginInput& in) { in.phone = "138 00138000"; }, LoginCheckPurpose::Submit,
     kPhoneBad, 1500},
    {"empty phone", [](LoginInput& in) { in.phone = ""; }, LoginCheckPurpose::Submit, kPhoneBad, 1500},
    {"phone checked before password",
     [](LoginInput& in) {
         // Both values are too short, so the expected phone message proves the order of the two
         // checks.
         in.phone = "1";
         in.password = "x";
     },
     LoginCheckPurpose::Submit, kPhoneBad, 1500},
    {"password of 7", [](LoginInput& in) { in.password = "abc1234"; }, LoginCheckPurpose::Submit, kPwLen, 1500},
    {"password of 8", [](LoginInput& in) { in.password = "abc12345"; }, LoginCheckPurpose::Submit, nullptr, 0},
    {"password of 20", [](LoginInput& in) { in.password = "abcdefghij0123456789"; }, LoginCheckPurpose::Submit, nullptr,
     0},
    {"password of 21", [](LoginInput& in) { in.password = "abcdefghij0123456789x"; }, LoginCheckPurpose::Submit, kPwLen,
     1500},
    {"password with every allowed symbol", [](LoginInput& in) { in.password = "Az09`~!?@#$%^&*-_"; },
     LoginCheckPurpose::Submit, nullptr, 0},
    {"password with a space", [](LoginInput& in) { in.password = "abcd 1234"; }, LoginCheckPurpose::Submit, kPwChars,
     2000},
    {"password with Chinese", [](LoginInput& in) { in.password = "abcd1234密码"; }, LoginCheckPurpose::Submit, kPwChars,
     2000},
    {"7 Chinese characters are 7 long", [](LoginInput& in) { in.password = "密码密码密码密"; },
     LoginCheckPurpose::Submit, kPwLen, 1500},
    {"password with a dot", [](LoginInput& in) { in.password = "abcd.1234"; }, LoginCheckPurpose::Submit, kPwChars,
     2000},
    {"password with a plus", [](LoginInput& in) { in.password = "abcd+1234"; }, LoginCheckPurpose::Submit, kPwChars,
     2000},
    {"short captcha while shown", [](LoginInput& in) { in.captcha = "123"; }, LoginCheckPurpose::Submit, kCaptcha,
     1500},
    {"short captcha while hidden",
     [](LoginInput& in) {
         // An empty captcha would be refused if its row were visible; hiding the row switches the
         // check off.
         in.captcha = "";
         in.captchaShown = false;
     },
     LoginCheckPurpose::Submit, nullptr, 0},
    {"captcha of blanks", [](LoginInput& in) { in.captcha = "  12  "; }, LoginCheckPurpose::Submit, kCaptcha, 1500},
    {"short SMS code on submit", [](LoginInput& in) { in.smsCode = "123"; }, LoginCheckPurpose::Submit, kSms, 1500},
    {"short SMS code when sending it", [](LoginInput& in) { in.smsCode = ""; }, LoginCheckPurpose::SendSms, nullptr, 0},
    {"SMS row hidden (login mode)",
     [](LoginInput& in) {
         in.smsCode = "";
         in.smsShown = false;
     },
     LoginCheckPurpose::Submit, nullptr, 0},
    {"captcha checked before SMS",
     [](LoginInput& in) {
         in.captcha = "";
         in.smsCode = "";
     },
     LoginCheckPurpose::Submit, kCaptcha, 1500},
    {"agreement not ticked", [](LoginInput& in) { in.agreed = false; }, LoginCheckPurpose::Submit, kAgree, 1500},
    {"agreement checked when sending SMS", [](LoginInput& in) { in.agreed = false; }, LoginCheckPurpose::SendSms,
     kAgree, 1500},
    {"agreement checked last",
     [](LoginInput& in) {
         // With the SMS code empty too, the SMS message has to win over the agreement.
         in.agreed = false;
         in.smsCode = "";
     },
     LoginCheckPurpose::Submit, kSms, 1500},
};

TEST(LoginCheck, Rules) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        LoginInput in = valid();
        // The edit works on this iteration's own copy, so no row sees what an earlier one changed.
        c.change(in);
        const auto failure = checkLoginInput(in, c.purpose);
        if (c.message == nullptr) {
            // GoogleTest evaluates the streamed part only when the expectation fails, that is when
            // failure holds a value, so the dereference is never reached on an empty optional.
            EXPECT_FALSE(failure.has_value()) << failure->message;
        } else {
            // ASSERT leaves the whole test, which keeps the next lines from reading an empty
            // optional but also skips the remaining rows.
            ASSERT_TRUE(failure.has_value());
            EXPECT_EQ(failure->message, c.message);
            EXPECT_EQ(failure->durationMs, c.durationMs);
        }
    }
}

TEST(LoginCheck, FromJsonTreatsMissingAndWrongTypesAsEmpty) {
    // One field of each kind: right type, null, a string where a flag belongs, and agreed left
    // out. The string "yes" must not count as true.
    const auto in = loginInputFromJson(
        nlohmann::json{{"phone", "13800138000"}, {"password", nullptr}, {"captchaShown", "yes"}, {"smsShown", true}});
    EXPECT_EQ(in.phone, "13800138000");
    EXPECT_EQ(in.password, "");
    EXPECT_FALSE(in.captchaShown);
    EXPECT_TRUE(in.smsShown);
    EXPECT_FALSE(in.agreed);
    // A document that is not an object at all gives an empty form too, without throwing.
    EXPECT_EQ(loginInputFromJson(nlohmann::json::array()).phone, "");
}

TEST(LoginCheck, Utf8Length) {
    EXPECT_EQ(utf8Length(""), 0u);
    EXPECT_EQ(utf8Length("abc"), 3u);
    EXPECT_EQ(utf8Length("密码"), 2u);
    // Four bytes that encode a single character outside the basic plane, so counting bytes or
    // UTF-16 units would give 4 or 2.
    EXPECT_EQ(utf8Length("\xF0\x9F\x92\xA7"), 1u);
}

}  // namespace
}  // namespace aq
