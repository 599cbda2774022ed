#include "app/project_book.h"

#include <memory>

#include "app/book_export.h"
#include "app/tool_pages.h"
#include "store/cache.h"
#include "store/local_store.h"
#include "tools/registry.h"

namespace aq {

BookHeader bookHeaderOf(const ProjectInfo& info) {
    return {info.name, info.number, info.designer, info.checker, info.date};
}

namespace {

// The cases run in a store of their own: calculating them must not replace
// the forms the user's tools open with.
struct Run {
    LocalStore store{":memory:"};
    Cache cache{store, {}, {}};
    std::vector<std::unique_ptr<ToolSession>> sessions;
    std::vector<std::string> firstToast;
    ProjectBook book;
    std::size_t waiting = 0;
    std::function<void(ProjectBook)> done;

    void finished() {
        if (--waiting == 0) done(std::move(book));
    }
};

}  // namespace

void collectProjectBook(ToolPages& pages, const Project& project, std::function<void(ProjectBook)> done) {
    auto run = std::make_shared<Run>();
    run->book.header = bookHeaderOf(project.info);
    if (run->book.header.date.empty()) run->book.header.date = localDate(pages.now());
    run->done = std::move(done);
    if (project.cases.empty()) {
        run->book.failure = "项目中还没有案例";
        return run->done(std::move(run->book));
    }
    run->book.sections.resize(project.cases.size());
    run->firstToast.resize(project.cases.size());
    // One more than the cases, so that answers arriving at once cannot finish before all have started.
    run->waiting = project.cases.size() + 1;
    std::weak_ptr<bool> live = pages.alive;
    for (std::size_t i = 0; i < project.cases.size(); ++i) {
        const SavedCase& c = project.cases[i];
        const ToolDef* def = findTool(c.toolId);
        if (!def) {
            if (run->book.failure.empty()) run->book.failure = "本程序没有工具" + std::to_string(c.toolId);
            run->sessions.emplace_back();
            run->finished();
            continue;
        }
        run->book.sections[i].title = c.name + "（" + def->title + "）";
        // The session holds its provider: a weak hold, or the run would own itself.
        RefProvider provider = [&pages, live, weak = std::weak_ptr<Run>(run), i, name = c.name](
                                   const std::vector<RefItem>& items, RefCallback arrive) {
            auto run = weak.lock();
            if (!run) return;
            pages.ctx.provider(items, [live, run, i, name, arrive](const nlohmann::json& data) {
                auto l = live.lock();
                if (!l || !*l) return;
                arrive(data);
                std::string text = run->sessions[i]->bookButton();
                if (text.empty() && run->book.failure.empty()) {
                    const std::string why = run->firstToast[i].empty() ? "没有计算书" : run->firstToast[i];
                    run->book.failure = "案例“" + name + "”无法生成计算书：" + why;
                }
                run->book.sections[i].text = std::move(text);
                run->finished();
            });
        };
        EventSink sink = [run = std::weak_ptr<Run>(run), i](const std::string& event, const nlohmann::json& payload) {
            auto r = run.lock();
            // The first message says why; "请先完成计算！" follows it.
            if (r && event == "toast" && r->firstToast[i].empty()) r->firstToast[i] = payload.value("title", "");
        };
        auto session = std::make_unique<ToolSession>(*def, run->cache, provider, sink);
        session->seed = c.state;
        run->sessions.push_back(std::move(session));
        run->sessions.back()->open();
    }
    run->finished();
}

}  // namespace aq
