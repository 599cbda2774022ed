#pragma once
// The tool sessions of one main page, shared by its command modules: the
// frame's commands, the chained tools and the projects.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <nlohmann/json.hpp>

#include "app/tool_commands.h"
#include "book/book.h"
#include "store/project_store.h"

namespace aq {

struct ToolPages {
    using json = nlohmann::json;

    Commands& commands;
    MainPageContext ctx;
    WorkArea area;
    ProjectStore projects;
    // Page handles are never reused, so a late reply for a closed page finds nothing.
    int nextHandle = 1;
    struct Page {
        std::unique_ptr<ToolSession> session;
        OptionSubscription subscription;
        // The saved case the page was opened from or last saved to; empty: none.
        std::string project, caseId;
    };
    std::map<int, Page> sessions;
    // A case asked to open: the next page of its tool opens with it.
    struct PendingCase {
        std::string project, caseId;
        nlohmann::ordered_json state;
    };
    std::map<int, PendingCase> pendingCases;  // by tool id
    // Replies of the reference-data fetch may arrive after the page closed.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    std::function<void(int from, int to)> pageHook;
    std::function<BookHeader(int toolId)> bookHeader;

    ToolPages(Commands& c, MainPageContext x);
    ~ToolPages();

    std::int64_t now() const;
    ToolSession& session(const json& args);
    Page& page(const json& args);
    json viewOf(int handle);
    void pushView(int handle);
    json open(const json& args);
    void close(int handle);
    // The header of the page's books when the page belongs to a case: its project's fields.
    std::optional<BookHeader> caseBookHeader(int handle);

    // Chained tools (chain_commands.cpp).
    // Records what a source offers now; receivers on screen learn of a change.
    void publish(int handle);
    // The receiver's linked inputs with their origin and whether they are out of date.
    json linksView(const ToolSession& s);
    json feedsView(const ToolSession& s);
    // Values fed while the receiver was closed are written in once its tables arrived.
    void applyLinks(int handle);
    // Links the user has undone or typed over are no links any more; `typed`
    // is the member just set by hand (the input itself or its unit).
    void dropBrokenLinks(const ToolSession& s, const std::string& typed = {});

    // Runs a change of the work area and tells the hook when the current page moved;
    // with `remember`, the open pages are kept for the next start.
    template <typename Change>
    json areaChange(Change change, bool remember = true) {
        const int from = area.currentId;
        PageChange c = change();
        if (pageHook && area.currentId != from) pageHook(from, area.currentId);
        if (remember && c.changed)
            cacheSave(ctx.cache, kOpenPages, nlohmann::ordered_json::parse(savedPages(area).dump()));
        return areaReply(c);
    }
    json areaReply(const PageChange& c);

    static constexpr const char* kOpenPages = "openPages";
};

void registerChainCommands(Commands& commands, ToolPages* p);
void registerProjectCommands(Commands& commands, ToolPages* p);

}  // namespace aq
