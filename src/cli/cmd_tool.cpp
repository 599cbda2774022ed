// aqualith-calc tool ID: one tool session run headless, printed as JSON.
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "book/book.h"
#include "cli/commands.h"
#include "cli/headless.h"
#include "tools/registry.h"

namespace aq::cli {
namespace {

// The project's data folder: the nearest folder above the executable that
// holds data/calcbook; none (an installed program): the built-in copy.
std::filesystem::path defaultDataDir() {
    std::error_code ec;
    auto dir = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
    for (; !ec && !dir.empty() && dir != dir.root_path(); dir = dir.parent_path())
        if (std::filesystem::is_directory(dir / "data" / "calcbook")) return dir / "data";
    return {};
}

}  // namespace

int cmdTool(int argc, char** argv) {
    CLI::App app{
        "Runs one tool as the user would and prints "
        "{\"state\",\"result\",\"computed\",\"toasts\",\"book\",\"view\"}.",
        "aqualith-calc tool"};
    HeadlessRequest req;
    std::string state, options, store = ":memory:";
    req.dataDir = defaultDataDir();
    std::string bookDocxPath, bookPdfPath, bookHeader;
    std::string ids;
    for (const ToolDef* t : allTools()) ids += (ids.empty() ? "" : ", ") + std::to_string(t->id);
    app.add_option("id", req.id, "tool id: " + ids)->required();
    app.add_option("--state", state, "JSON members laid over the form after it opened (no reactions)");
    app.add_option("--options", options, "JSON option fields, e.g. {\"pressureMainUnit\":\"KPa\"}");
    app.add_option("--store", store, "local store file (default: in memory)");
    app.add_option("--data", req.dataDir,
                   "reference data folder (default: the project's data folder, else the copy built in)")
        ->check(CLI::ExistingDirectory);
    app.add_option("--do", req.actions, "an action, in order; repeatable:\n" + headlessActionsHelp())
        ->allow_extra_args(false)
        ->take_all();
    app.add_option("--book-docx", bookDocxPath, "write the book as a Word document (presses \"计算书\" last)");
    app.add_option("--book-pdf", bookPdfPath, "write the book as a PDF (presses \"计算书\" last)");
    app.add_option("--book-header", bookHeader,
                   "JSON project fields of the written book: project, number, designer, checker, date");
    app.footer(
        "Example: aqualith-calc tool 1001 --do 'set S_流量_tmp=5' --do calc --do book\n"
        "         aqualith-calc tool 1001 --do calc --book-pdf 1001.pdf");
    if (auto status = parseArgs(app, argc, argv)) return *status;
    try {
        req.storePath = store;
        if (!state.empty()) req.state = nlohmann::json::parse(state);
        if (!options.empty()) req.options = nlohmann::json::parse(options);
        bool writing = !bookDocxPath.empty() || !bookPdfPath.empty();
        BookHeader header;
        if (!bookHeader.empty()) {
            auto h = nlohmann::json::parse(bookHeader);
            if (!h.is_object()) return fail("--book-header: a JSON object of text fields");
            for (auto [key, field] : {std::pair{"project", &header.project},
                                      {"number", &header.number},
                                      {"designer", &header.designer},
                                      {"checker", &header.checker},
                                      {"date", &header.date}})
                if (h.contains(key)) {
                    if (!h[key].is_string()) return fail(std::string("--book-header: ") + key + " must be text");
                    *field = h[key].get<std::string>();
                }
        }
        if (writing) req.actions.push_back("book");
        auto out = runHeadless(req);
        std::cout << out.dump(2) << "\n";
        if (writing) {
            std::string book = out["book"].is_string() ? out["book"].get<std::string>() : "";
            if (book.empty()) {
                // The session's toast says why ("请先完成计算！", a missing template).
                std::string why = "no book";
                if (!out["toasts"].empty()) why = out["toasts"].back()["title"].get<std::string>();
                return fail(why);
            }
            std::vector<BookSection> sections{{findTool(req.id)->title, book}};
            if (!bookDocxPath.empty()) saveBookFile(bookDocxPath, bookDocx(header, sections));
            if (!bookPdfPath.empty()) saveBookFile(bookPdfPath, bookPdf(header, sections));
        }
        return 0;
    } catch (const nlohmann::json::parse_error& e) {
        return fail(std::string("bad JSON: ") + e.what());
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}

}  // namespace aq::cli
