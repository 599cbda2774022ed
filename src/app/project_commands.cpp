// Projects and their saved cases, as the project panel of a tool page uses them.
#include <sodium.h>

#include "app/project_book.h"
#include "app/tool_pages.h"
#include "tools/chains.h"
#include "tools/registry.h"

namespace aq {

using nlohmann::json;

namespace {

json infoJson(const Project& p) {
    return {{"id", p.id},
            {"name", p.info.name},
            {"number", p.info.number},
            {"designer", p.info.designer},
            {"checker", p.info.checker},
            {"date", p.info.date},
            {"caseCount", p.cases.size()},
            {"modified", p.modifiedMs}};
}

json projectJson(const Project& p) {
    json cases = json::array();
    for (const auto& c : p.cases) {
        const ToolDef* def = findTool(c.toolId);
        cases.push_back({{"id", c.id},
                         {"name", c.name},
                         {"toolId", c.toolId},
                         {"toolTitle", def ? def->title : ""},
                         {"computed", c.computed},
                         {"saved", c.savedMs}});
    }
    return {{"project", infoJson(p)}, {"cases", cases}};
}

ProjectInfo infoOf(const json& a) {
    return {a.value("name", ""), a.value("number", ""), a.value("designer", ""), a.value("checker", ""),
            a.value("date", "")};
}

CaseForm formOf(const ToolSession& s) {
    // Results of inputs changed since do not belong to the form being saved.
    return {s.def.id, s.state, s.result, s.computed && !s.stale};
}

std::string base64(const std::string& bytes) {
    std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // the terminating zero
    return out;
}

}  // namespace

void registerProjectCommands(Commands& commands, ToolPages* p) {
    ProjectStore& store = p->projects;
    commands.add({
        {"project.list",
         [&store](const json&) {
             json out = json::array();
             for (const auto& project : store.list()) out.push_back(infoJson(project));
             return json{{"projects", out}};
         }},
        {"project.get", [&store](const json& a) { return projectJson(store.get(a.value("project", ""))); }},
        {"project.create", [&store](const json& a) { return projectJson(store.create(infoOf(a))); }},
        {"project.update",
         [&store](const json& a) { return projectJson(store.update(a.value("project", ""), infoOf(a))); }},
        {"project.remove",
         [&store](const json& a) {
             store.remove(a.value("project", ""));
             return json::object();
         }},
        // The form on a page becomes a new case, and the page belongs to it from then on.
        {"project.saveCase",
         [p, &store](const json& a) {
             ToolPages::Page& page = p->page(a);
             const std::string project = a.value("project", "");
             SavedCase c = store.addCase(project, a.value("name", ""), formOf(*page.session));
             page.project = project;
             page.caseId = c.id;
             json out = projectJson(store.get(project));
             out["case"] = c.id;
             return out;
         }},
        // The page's form replaces the case it belongs to.
        {"project.overwriteCase",
         [p, &store](const json& a) {
             ToolPages::Page& page = p->page(a);
             if (page.caseId.empty()) throw CommandError("本页面不属于任何案例");
             store.overwriteCase(page.project, page.caseId, formOf(*page.session));
             json out = projectJson(store.get(page.project));
             out["case"] = page.caseId;
             return out;
         }},
        {"project.renameCase",
         [&store](const json& a) {
             const std::string project = a.value("project", "");
             store.renameCase(project, a.value("case", ""), a.value("name", ""));
             return projectJson(store.get(project));
         }},
        {"project.duplicateCase",
         [&store](const json& a) {
             const std::string project = a.value("project", "");
             SavedCase c = store.duplicateCase(project, a.value("case", ""));
             json out = projectJson(store.get(project));
             out["case"] = c.id;
             return out;
         }},
        {"project.removeCase",
         [p, &store](const json& a) {
             const std::string project = a.value("project", ""), caseId = a.value("case", "");
             store.removeCase(project, caseId);
             for (auto& [h, page] : p->sessions)
                 if (page.caseId == caseId) page.caseId.clear();
             return projectJson(store.get(project));
         }},
        // The next page of the case's tool opens with the case's form; the page
        // then closes the tool's page if one is open and opens it again.
        {"project.openCase",
         [p, &store](const json& a) {
             const Project project = store.get(a.value("project", ""));
             const SavedCase& c = findCase(project, a.value("case", ""));
             if (!findTool(c.toolId)) throw CommandError("本程序没有工具" + std::to_string(c.toolId));
             p->pendingCases[c.toolId] = ToolPages::PendingCase{project.id, c.id, c.state};
             // The tool's form is replaced: values fed into the old one are no longer linked.
             saveLinks(p->ctx.cache, c.toolId, {});
             return json{{"toolId", c.toolId}};
         }},
        {"project.export",
         [&store](const json& a) {
             const Project project = store.get(a.value("project", ""));
             return json{{"fileName", project.info.name + ".aqualith.json"}, {"text", store.exportFile(project.id)}};
         }},
        // Every case of the project in one book, as a Word or PDF document the page saves.
        {"project.book",
         [p](const json& a, Commands::Done done) {
             const std::string format = a.value("format", "");
             if (format != "docx" && format != "pdf")
                 return done(CommandReply{false, nullptr, "format is docx or pdf"});
             Project project;
             try {
                 project = p->projects.get(a.value("project", ""));
             } catch (const ProjectError& e) {
                 return done(CommandReply{false, nullptr, e.what()});
             }
             const std::string fileName = project.info.name + "计算书." + format;
             collectProjectBook(*p, project, [done, format, fileName](ProjectBook book) {
                 if (!book.failure.empty()) return done(CommandReply{false, nullptr, book.failure});
                 try {
                     const std::string bytes =
                         format == "docx" ? bookDocx(book.header, book.sections) : bookPdf(book.header, book.sections);
                     done(CommandReply{true, json{{"fileName", fileName}, {"base64", base64(bytes)}}, {}});
                 } catch (const std::exception& e) {
                     done(CommandReply{false, nullptr, e.what()});
                 }
             });
         }},
        {"project.import",
         [&store](const json& a) {
             auto text = a.find("text");
             if (text == a.end() || !text->is_string()) throw CommandError("无法导入：文件不是有效的JSON");
             return projectJson(
                 store.importFile(text->get<std::string>(), [](int id) { return findTool(id) != nullptr; }));
         }},
    });
}

}  // namespace aq
