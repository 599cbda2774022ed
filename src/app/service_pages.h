#pragma once
// Commands of the two service pages of the main window: work orders
// ("gongdan.*") and invitations ("invite.*").
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/commands.h"
#include "app/gateway_client.h"
#include "store/cache.h"
#include "store/user_store.h"
#include "store/clock.h"

namespace aq {

struct ServicePagesContext {
    Cache& cache;
    UserStore& users;
    GatewayClient& gateway;
    std::string serviceUrl;            // the service's home page address
    Clock nowMs;                       // empty: the system clock
    std::filesystem::path pictureDir;  // empty: a private temporary folder
};

// Registers the commands; `ctx` and what it refers to must outlive this
// object, and this object must outlive `commands`' use of the handlers.
class ServicePages {
public:
    ServicePages(Commands& commands, ServicePagesContext ctx);
    ~ServicePages();
    ServicePages(const ServicePages&) = delete;
    ServicePages& operator=(const ServicePages&) = delete;

private:
    std::shared_ptr<void> gongdan_;
    std::shared_ptr<void> invite_;
};

// One per page, each in its own file; the result owns the page's state.
std::shared_ptr<void> registerGongDanCommands(Commands& commands, const ServicePagesContext& ctx);
std::shared_ptr<void> registerInviteCommands(Commands& commands, const ServicePagesContext& ctx);

// The invitation text put on the clipboard.
std::string invitationText(bool loggedIn, const std::string& url, const std::string& code, const std::string& homePage);

}  // namespace aq
