// The worked examples: every file in golden/ is one run of `aqualith-calc tool`
// (the built program, as a user or a script calls it) with its expected texts.
//
// A file holds: "tool" (the id), optional "options", "state" and "tables"
// (reference tables that replace the project's for this run), "do" (the
// actions, in order) and "expect":
//   "computed"  the flag after the last action (default true);
//   "toasts"    the titles of every toast, in order (default: none says 出错);
//   "result"    result-record members, as shown;
//   "state"     form-state members, exactly;
//   "cells"     the texts of view cells by key (table tools);
//   "book"      lines the book holds, each a whole line.
// A run that asks for a book and is computed must give one with every
// placeholder filled.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/registry.h"

extern char** environ;

namespace aq::golden {
namespace {

namespace fs = std::filesystem;
using J = nlohmann::ordered_json;

struct Run {
    int status = -1;
    std::string out;
};

// The program with these arguments; its standard output.
Run runProgram(const std::vector<std::string>& args) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    Run r;
    char buf[65536];
    for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;) r.out.append(buf, static_cast<size_t>(n));
    ::close(pipeFds[0]);
    if (spawned != 0) return r;
    int status = 0;
    ::waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

std::vector<fs::path> goldenFiles() {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(AQ_GOLDEN_DIR))
        if (e.path().extension() == ".json") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

J readJson(const fs::path& p) {
    std::ifstream in(p);
    return J::parse(in);
}

// The project's data with some tables replaced, in a folder of its own.
fs::path dataWith(const J& tables, const std::string& name) {
    const fs::path project = AQ_TEST_DATA_DIR;
    if (!tables.is_object() || tables.empty()) return project;
    const fs::path dir = fs::temp_directory_path() / ("aq_golden_" + std::to_string(::getpid()) + "_" + name);
    fs::remove_all(dir);
    fs::create_directories(dir / "reference");
    fs::create_directory_symlink(project / "calcbook", dir / "calcbook");
    for (const auto& e : fs::directory_iterator(project / "reference"))
        if (!tables.contains(e.path().stem().string()))
            fs::create_symlink(e.path(), dir / "reference" / e.path().filename());
    for (const auto& [table, rows] : tables.items())
        std::ofstream(dir / "reference" / (table + ".json")) << rows.dump();
    return dir;
}

// Every cell of the view with a key, wherever it sits (rows, tables, panel).
void collectCells(const J& node, std::map<std::string, J>& cells) {
    if (node.is_object()) {
        if (node.contains("key") && node["key"].is_string() && node.contains("text") && !cells.count(node["key"]))
            cells[node["key"].get<std::string>()] = node["text"];
        for (const auto& [k, v] : node.items()) collectCells(v, cells);
    } else if (node.is_array()) {
        for (const auto& v : node) collectCells(v, cells);
    }
}

std::set<std::string> linesOf(const std::string& text) {
    std::set<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.insert(line);
    return lines;
}

void checkExample(const fs::path& file) {
    const J g = readJson(file);
    ASSERT_TRUE(g.contains("tool") && g.contains("expect")) << "a worked example needs \"tool\" and \"expect\"";
    const J& expect = g["expect"];

    const fs::path data = dataWith(g.value("tables", J::object()), file.stem().string());
    std::vector<std::string> args{AQ_CALC_BIN, "tool", std::to_string(g["tool"].get<int>()), "--data", data.string()};
    if (g.contains("state")) args.insert(args.end(), {"--state", g["state"].dump()});
    if (g.contains("options")) args.insert(args.end(), {"--options", g["options"].dump()});
    bool asksBook = false;
    for (const auto& a : g.value("do", J::array())) {
        args.insert(args.end(), {"--do", a.get<std::string>()});
        if (a == "book" || a == "refresh") asksBook = true;
    }
    const Run run = runProgram(args);
    if (data != fs::path(AQ_TEST_DATA_DIR)) fs::remove_all(data);
    ASSERT_EQ(run.status, 0) << run.out;
    const J out = J::parse(run.out, nullptr, false);
    ASSERT_FALSE(out.is_discarded()) << run.out;

    std::vector<std::string> toasts;
    for (const auto& t : out["toasts"]) toasts.push_back(t["title"].get<std::string>());
    if (expect.contains("toasts")) {
        EXPECT_EQ(toasts, expect["toasts"].get<std::vector<std::string>>());
    } else {
        for (const auto& t : toasts) EXPECT_NE(t.rfind("出错", 0), 0u) << t;
    }
    const bool computed = expect.value("computed", true);
    EXPECT_EQ(out["computed"], computed);

    const J results = expect.value("result", J::object()), states = expect.value("state", J::object());
    for (const auto& [key, text] : results.items()) EXPECT_EQ(out["result"].value(key, J()), text) << "result " << key;
    for (const auto& [key, value] : states.items()) EXPECT_EQ(out["state"].value(key, J()), value) << "state " << key;
    if (expect.contains("cells")) {
        std::map<std::string, J> cells;
        collectCells(out["view"], cells);
        for (const auto& [key, text] : expect["cells"].items())
            EXPECT_EQ(cells.count(key) ? cells[key] : J(), text) << "cell " << key;
    }

    const std::string book = out["book"].is_string() ? out["book"].get<std::string>() : "";
    if (asksBook && computed) {
        EXPECT_FALSE(book.empty());
        EXPECT_EQ(book.find("<--"), std::string::npos) << book;
    }
    const std::set<std::string> lines = linesOf(book);
    for (const auto& line : expect.value("book", J::array()))
        EXPECT_TRUE(lines.count(line.get<std::string>())) << "book line: " << line.get<std::string>() << "\n" << book;
}

TEST(WorkedExamples, EachFileRunsAsWritten) {
    const auto files = goldenFiles();
    ASSERT_FALSE(files.empty());
    for (const auto& f : files) {
        SCOPED_TRACE(f.filename().string());
        checkExample(f);
    }
}

// Every tool has its worked examples, so none runs untested.
TEST(WorkedExamples, CoverEveryTool) {
    std::set<int> tools;
    for (const auto& f : goldenFiles()) tools.insert(readJson(f)["tool"].get<int>());
    for (const ToolDef* t : allTools()) EXPECT_TRUE(tools.count(t->id)) << "no worked example for tool " << t->id;
}

}  // namespace
}  // namespace aq::golden
