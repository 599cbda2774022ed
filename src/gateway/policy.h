#pragma once
// Lifetimes and limits of the service, in seconds and counts. docs/service.md
// explains them; change both together.
#include <cstdint>

namespace aq::gw::policy {

inline constexpr int64_t kSessionIdle = 7 * 24 * 3600;
inline constexpr int64_t kCaptchaLife = 600;
inline constexpr int kCaptchaUses = 5;  // a passed captcha covers the follow-up requests
inline constexpr int64_t kSmsLife = 300;
inline constexpr int kSmsFailures = 5;  // wrong codes before a code is spent
inline constexpr int64_t kAccessLife = 2 * 3600;
inline constexpr int64_t kRefreshLife = 30 * 24 * 3600;
inline constexpr int64_t kRotationGrace = 60;  // calls in flight with the old pair

// Failed logins within a day after which a captcha is required (101).
inline constexpr int kLoginFailuresBeforeCaptcha = 3;
// Failed logins within an hour that lock the phone / the address out.
inline constexpr int kLoginFailuresLockPhone = 10;
inline constexpr int kLoginFailuresLockAddress = 30;

inline constexpr int64_t kSmsGap = 60;  // per phone
inline constexpr int kSmsPerPhoneDay = 10;
inline constexpr int kSmsPerSessionHour = 10;
inline constexpr int kSmsPerAddressHour = 30;

inline constexpr int kRegisterPerSessionHour = 10;
inline constexpr int kRegisterPerAddressHour = 30;

// What one address or account may create; beyond it the answer is "too busy".
inline constexpr int kSessionsPerAddressHour = 120;
inline constexpr int kCaptchasPerAddressHour = 60;  // each wrong answer needs a new one
inline constexpr int kLoginsPerAccountDay = 30;     // successful ones: each makes a token pair
inline constexpr int kWorkOrdersPerUserDay = 5;
inline constexpr int kRepliesPerUserDay = 50;
inline constexpr int64_t kAttachmentBytesPerUserDay = 20 << 20;

inline constexpr size_t kMaxBody = 8u << 20;
inline constexpr size_t kMaxFormBody = 256u << 10;
inline constexpr size_t kMaxPicture = 5u << 20;
inline constexpr size_t kMaxTitle = 100;     // characters
inline constexpr size_t kMaxContent = 8000;  // characters, "<BR>" included
inline constexpr size_t kMaxOptions = 16u << 10;
inline constexpr size_t kMaxWebItems = 64;

}  // namespace aq::gw::policy
