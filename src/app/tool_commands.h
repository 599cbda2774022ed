#pragma once
// Commands of the main page: the account's (account_commands.h), the open-page
// list, and the tool sessions of the pages on screen (open, user input, the
// frame's buttons), with `tool:view` events whenever a session changes on its
// own (data arrival, option change).
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "app/account_commands.h"
#include "app/commands.h"
#include "app/gateway_client.h"
#include "app/work_area.h"
#include "book/book.h"
#include "store/cache.h"
#include "store/option_store.h"
#include "store/user_store.h"
#include "tools/tool.h"
#include "store/clock.h"

namespace aq {

struct MainPageContext {
    Cache& cache;
    OptionStore& options;
    UserStore& users;
    GatewayClient& gateway;
    std::string serviceUrl;       // base of the fixed web pages
    std::string recordLookupUrl;  // the public registration lookup site
    RefProvider provider;         // the reference-data fetch
    Clock nowMs;                  // empty: the system clock
};

struct ToolPages;

// Owns the sessions; `ctx` and what it refers to must outlive it, and it must
// outlive `commands`' use of the registered handlers.
class MainPageCommands {
public:
    MainPageCommands(Commands& commands, MainPageContext ctx);
    ~MainPageCommands();
    MainPageCommands(const MainPageCommands&) = delete;
    MainPageCommands& operator=(const MainPageCommands&) = delete;

    const WorkArea& workArea() const;
    std::size_t sessionCount() const;
    // Told whenever another page comes on top of the work area (or none is left).
    void onPageChange(std::function<void(int from, int to)> hook);
    // The project fields a saved or printed book of tool `toolId` carries;
    // without one the book has none and is dated today.
    void bookHeader(std::function<BookHeader(int toolId)> fields);

private:
    AccountCommands account_;
    std::unique_ptr<ToolPages> pages_;
};

}  // namespace aq
