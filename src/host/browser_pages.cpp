#include "host/browser_pages.h"

#include <algorithm>

#include "host/host_commands.h"

namespace aq {

using nlohmann::json;

BrowserPages::BrowserPages(AppCore& core, Commands& shared, PageSink sink, std::size_t livePages)
    : core_(core), shared_(shared), sink_(std::move(sink)), limit_(std::max<std::size_t>(livePages, 1)) {}

BrowserPages::~BrowserPages() {
    // Cores before their dispatchers.
    for (auto& [name, p] : live_) p.core.reset();
    for (auto& p : retired_) p.core.reset();
}

BrowserPages::Page& BrowserPages::pageFor(const std::string& name) {
    auto it = live_.find(name);
    if (it != live_.end()) return it->second;
    if (live_.size() >= limit_) retireOldest();
    Page p;
    p.commands = std::make_unique<Commands>();
    installHostPermissions(*p.commands);
    p.commands->setEventSink(
        [this, name](const std::string& event, const json& payload) { sink_(name, event, payload); });
    p.core = makePageCore(core_, *p.commands);
    return live_.emplace(name, std::move(p)).first->second;
}

void BrowserPages::retireOldest() {
    auto oldest = std::min_element(live_.begin(), live_.end(),
                                   [](const auto& a, const auto& b) { return a.second.lastUse < b.second.lastUse; });
    Page p = std::move(oldest->second);
    retiredNames_.insert(oldest->first);
    live_.erase(oldest);
    p.commands->setEventSink(nullptr);
    p.commands->invoke("tool.closeAll", json::object(), [](CommandReply) {});
    retired_.push_back(std::move(p));
}

void BrowserPages::invoke(const std::string& page, const std::string& command, const json& args, Commands::Done done) {
    if (retiredNames_.count(page)) return done(CommandReply{false, nullptr, kPageExpired});
    Page& p = pageFor(page);
    p.lastUse = ++clock_;
    Commands& target = p.commands->has(command) ? *p.commands : shared_;
    target.invoke(command, args, std::move(done));
}

}  // namespace aq
