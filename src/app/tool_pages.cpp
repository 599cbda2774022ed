/*
 * Keeps the open tool sessions of a main page under integer handles and builds the JSON views the
 * page draws from them. Opening a page wires its session to the reference-data provider, the event
 * sink and the option store, stores it, and only then starts it. From then on data replies and
 * option changes push a fresh `tool:view`. Replies check the shared `alive` flag and look the
 * handle up again, so one that comes too late is dropped.
 */
#include "app/tool_pages.h"

#include "app/project_book.h"
#include "tools/registry.h"

namespace aq {

using nlohmann::json;

ToolPages::ToolPages(Commands& c, MainPageContext x)
    : commands(c), ctx(std::move(x)), projects(ctx.cache.store, ctx.nowMs) {}

// Provider callbacks hold this flag weakly. Clearing it first, while the members still exist,
// makes a reply from here on return before it uses `this`.
ToolPages::~ToolPages() { *alive = false; }

std::int64_t ToolPages::now() const { return readClock(ctx.nowMs); }

ToolPages::Page& ToolPages::page(const json& args) {
    // A missing `page` reads as 0. Handles start at 1, so it ends in the same error as a closed
    // page.
    auto it = sessions.find(args.value("page", 0));
    if (it == sessions.end()) throw CommandError("no such tool page");
    return it->second;
}

ToolSession& ToolPages::session(const json& args) { return *page(args).session; }

// The handle must be open, since `sessions.at` throws std::out_of_range otherwise; pushView checks
// that first. `case` is null both for a page without a case and for one whose project can no
// longer be read.
json ToolPages::viewOf(int handle) {
    publish(handle);
    const Page& p = sessions.at(handle);
    json view = json::parse(p.session->view().dump());
    view["feeds"] = feedsView(*p.session);
    view["links"] = linksView(*p.session);
    json openCase = nullptr;
    if (!p.caseId.empty()) {
        try {
            Project project = projects.get(p.project);
            openCase = {{"project", project.id},
                        {"projectName", project.info.name},
                        {"case", p.caseId},
                        {"name", findCase(project, p.caseId).name}};
        } catch (const ProjectError&) {
            // Deleted meanwhile: the page no longer belongs to a case.
        }
    }
    view["case"] = openCase;
    return {{"page", handle}, {"view", view}};
}

void ToolPages::pushView(int handle) {
    if (sessions.count(handle)) commands.emit("tool:view", viewOf(handle));
}

json ToolPages::open(const json& args) {
    int id = args.value("toolId", 0);
    const ToolDef* def = findTool(id);
    if (!def) throw CommandError("no such tool");
    int handle = nextHandle++;
    std::weak_ptr<bool> live = alive;
    RefProvider provider = [this, live, handle](const std::vector<RefItem>& items, RefCallback done) {
        ctx.provider(items, [this, live, handle, done](const json& data) {
            auto l = live.lock();
            if (!l || !*l || !sessions.count(handle)) return;
            // The order matters: the session gets its tables first, then linked values can be
            // written into them, and the view goes out last so that it shows both.
            done(data);
            applyLinks(handle);
            pushView(handle);
        });
    };
    EventSink sink = [this](const std::string& name, const json& payload) { commands.emit(name, payload); };
    Page page;
    page.session = std::make_unique<ToolSession>(*def, ctx.cache, provider, sink);
    // A pending case is used once. It is erased here, so a second page of the same tool opens
    // without it, and the seed has to be in place before the session's open() below.
    if (auto pending = pendingCases.find(id); pending != pendingCases.end()) {
        page.session->seed = std::move(pending->second.state);
        page.project = pending->second.project;
        page.caseId = pending->second.caseId;
        pendingCases.erase(pending);
    }
    page.session->listen(ctx.options);
    // Subscribed after the session, so the view goes out after its recalculation.
    page.subscription = OptionSubscription(ctx.options, [this, handle](const Options&) { pushView(handle); });
    // Stored before open(), because a provider that answers at once looks the handle up in
    // `sessions` and would have its reply dropped if the page were not there yet.
    sessions.emplace(handle, std::move(page));
    sessions.at(handle).session->open();
    return viewOf(handle);
}

void ToolPages::close(int handle) {
    auto it = sessions.find(handle);
    if (it == sessions.end()) return;
    sessions.erase(it);
}

std::optional<BookHeader> ToolPages::caseBookHeader(int handle) {
    auto it = sessions.find(handle);
    if (it == sessions.end() || it->second.caseId.empty()) return std::nullopt;
    try {
        return bookHeaderOf(projects.get(it->second.project).info);
    } catch (const ProjectError&) {
        return std::nullopt;  // deleted meanwhile
    }
}

json ToolPages::areaReply(const PageChange& c) {
    json r = workAreaJson(area);
    r["repeat"] = c.repeat;
    r["changed"] = c.changed;
    r["evicted"] = c.evicted ? json(*c.evicted) : json();
    r["evictedTitle"] = c.evictedTitle;
    return r;
}

}  // namespace aq
