#pragma once
// Commands of the main page about the account and the start: the user shown,
// refresh and logout, the login redirect, the window size, what's new and the
// fixed web pages.
#include <string>

#include "app/commands.h"
#include "app/gateway_client.h"
#include "store/cache.h"
#include "store/option_store.h"
#include "store/user_store.h"

namespace aq {

struct AccountContext {
    Cache& cache;
    OptionStore& options;
    UserStore& users;
    GatewayClient& gateway;
    std::string serviceUrl;       // base of the fixed web pages
    std::string recordLookupUrl;  // the public registration lookup site
};

// The fixed web page `n` (1 to 4); empty for any other number.
std::string fixedWebPage(const std::string& serviceUrl, const std::string& lookupUrl, int n);

// What `ctx` refers to must outlive this object, and this object `commands`'
// use of the handlers.
class AccountCommands {
public:
    AccountCommands(Commands& commands, AccountContext ctx);
    AccountCommands(const AccountCommands&) = delete;
    AccountCommands& operator=(const AccountCommands&) = delete;

private:
    AccountContext ctx_;
};

}  // namespace aq
