#pragma once
// Commands of the login page and of the application's start: the login state,
// the input check, the account acts, the captcha picture and the guest skip.
#include <cstdint>
#include <functional>
#include <string>

#include "app/commands.h"
#include "app/gateway_client.h"
#include "store/cache.h"
#include "store/option_store.h"
#include "store/user_store.h"
#include "store/clock.h"

namespace aq {

struct LoginContext {
    Cache& cache;
    UserStore& users;
    OptionStore& options;
    GatewayClient& gateway;
    std::string serviceUrl;  // base address of the service's pages
    Clock nowMs;             // empty: the system clock
};

// What `ctx` refers to must outlive this object, and this object `commands`'
// use of the handlers.
class LoginPageCommands {
public:
    LoginPageCommands(Commands& commands, LoginContext ctx);
    LoginPageCommands(const LoginPageCommands&) = delete;
    LoginPageCommands& operator=(const LoginPageCommands&) = delete;

private:
    LoginContext ctx_;
};

// "YYYY-MM-DD" of the UTC day holding the instant.
std::string utcDate(std::int64_t ms);
// The service asked for a captcha at login on the UTC day of `nowMs`.
bool captchaAskedToday(Cache& cache, std::int64_t nowMs);
// "data:image/…;base64,…" for a PNG, GIF or JPEG picture; empty for anything else.
std::string pictureDataUrl(const std::string& bytes);

}  // namespace aq
