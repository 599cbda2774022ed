#include "app/tool_commands.h"

#include <optional>
#include <stdexcept>

#include "app/appearance.h"
#include "app/book_export.h"
#include "app/catalog.h"
#include "app/tool_pages.h"
#include "tools/registry.h"

namespace aq {

using nlohmann::json;

static std::vector<std::string> stringArgs(const json& args) {
    std::vector<std::string> out;
    auto it = args.find("args");
    if (it == args.end() || it->is_null()) return out;
    if (!it->is_array()) throw CommandError("args must be a list");
    for (const auto& a : *it) out.push_back(a.is_string() ? a.get<std::string>() : a.dump());
    return out;
}

MainPageCommands::MainPageCommands(Commands& commands, MainPageContext ctx)
    : account_(commands, {ctx.cache, ctx.options, ctx.users, ctx.gateway, ctx.serviceUrl, ctx.recordLookupUrl}),
      pages_(std::make_unique<ToolPages>(commands, std::move(ctx))) {
    ToolPages* p = pages_.get();
    registerChainCommands(commands, p);
    registerProjectCommands(commands, p);

    commands.add("workArea.state", [p](const json&) { return p->areaReply({}); });
    commands.add("workArea.select", [p](const json& a) {
        p->area.maxCount = p->ctx.options.get().maxActiveToolCount;
        return p->areaChange([&] {
            const int id = a.value("id", -1);
            return selectPage(p->area, id, pageTitle(id), a.value("narrow", false), p->now());
        });
    });
    commands.add("workArea.back",
                 [p](const json&) { return p->areaChange([&] { return goBack(p->area, p->now()); }); });
    commands.add("workArea.swipe", [p](const json& a) {
        return p->areaChange([&] { return swipePage(p->area, a.value("leftward", false), p->now()); });
    });
    commands.add("workArea.switch", [p](const json& a) {
        return p->areaChange([&] { return switchToPage(p->area, a.value("id", -1), p->now()); });
    });
    commands.add("workArea.clear", [p](const json&) {
        return p->areaChange(
            [&] {
                clearWorkArea(p->area);
                return PageChange{};
            },
            false);
    });
    // At mount: the pages open when the main page last went away come back.
    commands.add("workArea.restore", [p](const json&) {
        return p->areaChange(
            [&] {
                PageChange c;
                if (!p->area.pages.empty()) return c;
                auto known = [](int id) { return !pageTitle(id).empty(); };
                p->area = restoredArea(json::parse(cacheLoadOrNull(p->ctx.cache, ToolPages::kOpenPages).dump()),
                                       p->ctx.options.get().maxActiveToolCount, known);
                c.changed = !p->area.pages.empty();
                return c;
            },
            false);
    });
    commands.add("appearance.theme", [p](const json&) { return json{{"theme", loadTheme(p->ctx.cache.store)}}; });
    commands.add("appearance.setTheme", [p](const json& a) {
        saveTheme(p->ctx.cache.store, a.value("theme", ""));
        return json{{"theme", loadTheme(p->ctx.cache.store)}};
    });
    commands.add("catalog.list", [](const json&) {
        json categories = json::array(), tools = json::array(), menu = json::array();
        for (const auto& c : catalogCategories()) categories.push_back({{"id", c.id}, {"name", c.name}});
        for (const auto& e : catalogEntries())
            tools.push_back({{"id", e.id}, {"category", e.category}, {"title", e.title}, {"hint", e.hint}});
        for (const auto& m : menuPages()) menu.push_back({{"id", m.id}, {"title", m.title}});
        return json{{"categories", categories}, {"tools", tools}, {"menuPages", menu}};
    });
    commands.add("catalog.search", [](const json& a) {
        json sections = json::array();
        for (const auto& s : searchCatalog(a.value("text", "")))
            sections.push_back({{"category", s.category}, {"tools", s.tools}});
        return json{{"sections", sections}, {"message", sections.empty() ? kNoCatalogMatch : ""}};
    });

    commands.add("tool.open", [p](const json& a) { return p->open(a); });
    commands.add("tool.close", [p](const json& a) {
        p->close(a.value("page", 0));
        return json::object();
    });
    // A reloaded page starts again with no sessions.
    commands.add("tool.closeAll", [p](const json&) {
        std::vector<int> handles;
        for (const auto& [h, page] : p->sessions) handles.push_back(h);
        for (int h : handles) p->close(h);
        return json::object();
    });
    // The saved form goes, so the next session of the tool starts from its defaults.
    commands.add("tool.forget", [p](const json& a) {
        const ToolDef* def = findTool(a.value("toolId", 0));
        if (!def) throw CommandError("no such tool");
        cacheRemove(p->ctx.cache, saveKey(def->id));
        return json::object();
    });
    commands.add("tool.view", [p](const json& a) {
        p->session(a);
        return p->viewOf(a.value("page", 0));
    });
    commands.add("tool.set", [p](const json& a) {
        ToolSession& s = p->session(a);
        std::string key = a.value("key", "");
        if (key.empty()) throw CommandError("a key is required");
        s.set(key, nlohmann::ordered_json::parse(a.at("value").dump()));
        p->dropBrokenLinks(s, key);
        return p->viewOf(a.value("page", 0));
    });
    commands.add("tool.undo", [p](const json& a) {
        ToolSession& s = p->session(a);
        if (s.undo()) p->dropBrokenLinks(s);
        return p->viewOf(a.value("page", 0));
    });
    commands.add("tool.redo", [p](const json& a) {
        ToolSession& s = p->session(a);
        if (s.redo()) p->dropBrokenLinks(s);
        return p->viewOf(a.value("page", 0));
    });
    commands.add("tool.calc", [p](const json& a) {
        p->session(a).calcButton();
        return p->viewOf(a.value("page", 0));
    });
    commands.add("tool.book", [p](const json& a) {
        p->session(a).bookButton();
        return p->viewOf(a.value("page", 0));
    });
    commands.add("tool.refreshBook", [p](const json& a) {
        p->session(a).refreshBook();
        return p->viewOf(a.value("page", 0));
    });
    commands.add("tool.copy", [p](const json& a) {
        auto text = p->session(a).copyBook();
        return text ? json{{"text", *text}} : json{{"text", nullptr}};
    });
    // The book on screen and the fields of its header, for a document or a
    // print; nothing after the toast that there is no book.
    auto source = [p](const json& a) -> std::optional<std::pair<BookHeader, BookSection>> {
        ToolSession& s = p->session(a);
        auto text = s.copyBook();
        if (!text) return std::nullopt;
        // A page opened from a case prints its project; the project's date, else today's.
        const std::optional<BookHeader> ofCase = p->caseBookHeader(a.value("page", 0));
        BookHeader header = ofCase ? *ofCase : p->bookHeader ? p->bookHeader(s.def.id) : BookHeader{};
        if ((ofCase || !p->bookHeader) && header.date.empty()) header.date = localDate(p->now());
        return std::pair{header, BookSection{s.def.title, *text}};
    };
    // {file: {name, mime, data}} or {file: null}.
    commands.add("tool.bookFile", [source](const json& a) {
        BookFormat format = bookFormatOf(a.value("format", ""));
        auto book = source(a);
        if (!book) return json{{"file", nullptr}};
        return json{{"file", bookFileReply(book->second.title, book->second.text, book->first, format)}};
    });
    // {book: {title, text, header: {project, number, designer, checker, date}}} or {book: null}.
    commands.add("tool.bookSource", [source](const json& a) {
        auto book = source(a);
        if (!book) return json{{"book", nullptr}};
        const BookHeader& h = book->first;
        return json{{"book",
                     {{"title", book->second.title},
                      {"text", book->second.text},
                      {"header",
                       {{"project", h.project},
                        {"number", h.number},
                        {"designer", h.designer},
                        {"checker", h.checker},
                        {"date", h.date}}}}}};
    });
    commands.add("tool.action", [p](const json& a) {
        ToolSession& s = p->session(a);
        if (!s.action(a.value("name", ""), stringArgs(a))) throw CommandError("unknown action");
        return p->viewOf(a.value("page", 0));
    });
}

MainPageCommands::~MainPageCommands() = default;

const WorkArea& MainPageCommands::workArea() const { return pages_->area; }
std::size_t MainPageCommands::sessionCount() const { return pages_->sessions.size(); }
void MainPageCommands::onPageChange(std::function<void(int, int)> hook) { pages_->pageHook = std::move(hook); }
void MainPageCommands::bookHeader(std::function<BookHeader(int)> fields) { pages_->bookHeader = std::move(fields); }

}  // namespace aq
