#pragma once
// Browser mode's pages: every tab or window that opens the address is a page
// of its own (its work area, tool pages, login and options state), over the
// one shared core. A page names itself in each call; its events carry its
// name so that the other pages ignore them.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "app/commands.h"
#include "host/app_core.h"

namespace aq {

class BrowserPages {
public:
    // Pushes an event to one page ("" for the page without a name).
    using PageSink =
        std::function<void(const std::string& page, const std::string& name, const nlohmann::json& payload)>;

    // `shared` answers what no page command does (app.info, the updater).
    BrowserPages(AppCore& core, Commands& shared, PageSink sink, std::size_t livePages = 32);
    ~BrowserPages();

    // On the app thread.
    void invoke(const std::string& page, const std::string& command, const nlohmann::json& args, Commands::Done done);

    std::size_t livePages() const { return live_.size(); }

private:
    struct Page {
        std::unique_ptr<Commands> commands;
        std::unique_ptr<PageCore, void (*)(PageCore*)> core{nullptr, nullptr};
        std::uint64_t lastUse = 0;
    };
    Page& pageFor(const std::string& name);
    void retireOldest();

    AppCore& core_;
    Commands& shared_;
    PageSink sink_;
    std::size_t limit_;
    std::uint64_t clock_ = 0;
    std::map<std::string, Page> live_;
    // A retired page's replies may still be under way, so its objects stay
    // until the end; only its tool pages are closed.
    std::deque<Page> retired_;
    std::set<std::string> retiredNames_;
};

// The text a retired page's calls are answered with.
inline constexpr const char* kPageExpired = "页面已过期，请刷新页面";

}  // namespace aq
