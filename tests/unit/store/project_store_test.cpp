// Projects and saved cases over a real SQLite file: restarts, a writer killed
// mid-save, export and import between stores, and the files import refuses.
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

#include "store/local_store.h"
#include "store/project_store.h"
#include "temp_dir.h"

namespace aq {
namespace {

using J = nlohmann::ordered_json;

// Keys in a non-alphabetical order: a saved form keeps the order it had.
CaseForm form(int toolId, const std::string& flow) {
    J state = J::object();
    state["S_流量_tmp"] = flow;
    state["I_管径id"] = 8;
    state["B_按内径计算"] = true;
    state["S_管长_m"] = "12";
    return {toolId, state, J{{"S_平均流速_ms", flow + "1"}}, true};
}

ProjectInfo info() { return {"3#楼给排水", "GPS-2026-017", "张工", "李工", "2026-12-16"}; }

class ProjectStoreTest : public ::testing::Test {
protected:
    test::TempDir dir;
};

TEST_F(ProjectStoreTest, ProjectWithThreeCasesSurvivesARestart) {
    std::string id, renamed;
    {
        LocalStore store(dir.db());
        ProjectStore projects(store);
        Project p = projects.create({"  3#楼给排水 ", "GPS-2026-017", "张工", "李工", "2026-12-16"});
        id = p.id;
        projects.addCase(id, "3#楼 立管JL-1", form(1001, "2.5"));
        SavedCase second = projects.addCase(id, "地下室排水", form(3002, "4.1"));
        projects.addCase(id, "生活给水总流量", form(1004, "6"));
        renamed = projects.renameCase(id, second.id, "地下室排水横管").id;
        SavedCase copy = projects.duplicateCase(id, second.id);
        EXPECT_EQ(copy.name, "地下室排水横管（副本）");
        EXPECT_EQ(projects.duplicateCase(id, second.id).name, "地下室排水横管（副本2）");
        projects.removeCase(id, copy.id);
    }
    LocalStore store(dir.db());
    ProjectStore projects(store);
    ASSERT_EQ(projects.list().size(), 1u);
    Project p = projects.get(id);
    EXPECT_EQ(p.info.name, "3#楼给排水");
    EXPECT_EQ(p.info.checker, "李工");
    std::vector<std::string> names;
    for (const auto& c : p.cases) names.push_back(c.name);
    EXPECT_EQ(names, (std::vector<std::string>{"3#楼 立管JL-1", "地下室排水横管", "地下室排水横管（副本2）",
                                               "生活给水总流量"}));
    const SavedCase& c = findCase(p, renamed);
    EXPECT_EQ(c.toolId, 3002);
    EXPECT_EQ(c.state.dump(), form(3002, "4.1").state.dump());
    EXPECT_EQ(c.result["S_平均流速_ms"], "4.11");
    EXPECT_TRUE(c.computed);
}

TEST_F(ProjectStoreTest, RefusesWhatWouldMakeAProjectAmbiguous) {
    LocalStore store(dir.db());
    ProjectStore projects(store);
    const std::string id = projects.create(info()).id;
    const std::string first = projects.addCase(id, "立管JL-1", form(1001, "1")).id;
    const std::string second = projects.addCase(id, "立管JL-2", form(1001, "2")).id;
    struct Case {
        std::function<void()> call;
        std::string message;
    };
    const std::vector<Case> cases{
        {[&] {
             projects.create({" \u3000", "", "", "", ""});
         },
         "项目名称不能为空"},
        {[&] {
             projects.update(id, {"", "", "", "", ""});
         },
         "项目名称不能为空"},
        {[&] { projects.addCase(id, "  ", form(1001, "1")); }, "案例名称不能为空"},
        {[&] { projects.addCase(id, " 立管JL-1 ", form(1001, "1")); }, "已有同名案例：立管JL-1"},
        {[&] { projects.renameCase(id, second, "立管JL-1"); }, "已有同名案例：立管JL-1"},
        {[&] { projects.overwriteCase(id, first, form(1002, "1")); }, "案例属于另一个工具"},
        {[&] { projects.renameCase(id, "nope", "x"); }, "案例不存在"},
        {[&] { projects.get("nope"); }, "项目不存在"},
        {[&] { projects.remove(""); }, "项目不存在"},
    };
    for (const auto& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << "accepted; expected " << c.message;
        } catch (const ProjectError& e) {
            EXPECT_EQ(e.what(), c.message);
        }
    }
    // Renaming a case to its own name is no clash.
    EXPECT_EQ(projects.renameCase(id, first, "立管JL-1").name, "立管JL-1");
    EXPECT_EQ(projects.get(id).cases.size(), 2u);
}

TEST_F(ProjectStoreTest, ExportThenImportOnAFreshStoreGivesTheSameCases) {
    std::string file;
    Project original;
    {
        LocalStore store(dir.db());
        ProjectStore projects(store);
        original = projects.create(info());
        projects.addCase(original.id, "3#楼 立管JL-1", form(1001, "2.5"));
        projects.addCase(original.id, "地下室排水", form(3002, "4.1"));
        CaseForm uncalculated = form(1007, "9");
        uncalculated.computed = false;
        projects.addCase(original.id, "小区用水量", uncalculated);
        original = projects.get(original.id);
        file = projects.exportFile(original.id);
    }
    test::TempDir other;
    LocalStore store(other.db());
    ProjectStore projects(store);
    Project imported = projects.importFile(file, [](int id) { return id == 1001 || id == 3002 || id == 1007; });
    EXPECT_NE(imported.id, original.id);
    Project reread = projects.get(imported.id);
    EXPECT_EQ(reread.info.name, original.info.name);
    EXPECT_EQ(reread.info.number, original.info.number);
    EXPECT_EQ(reread.info.designer, original.info.designer);
    EXPECT_EQ(reread.info.date, original.info.date);
    ASSERT_EQ(reread.cases.size(), original.cases.size());
    for (std::size_t i = 0; i < reread.cases.size(); ++i) {
        EXPECT_EQ(reread.cases[i].name, original.cases[i].name);
        EXPECT_EQ(reread.cases[i].toolId, original.cases[i].toolId);
        EXPECT_EQ(reread.cases[i].state.dump(), original.cases[i].state.dump());
        EXPECT_EQ(reread.cases[i].result.dump(), original.cases[i].result.dump());
        EXPECT_EQ(reread.cases[i].computed, original.cases[i].computed);
    }
    // Imported twice, it is two projects: nothing of the first is overwritten.
    projects.importFile(file);
    EXPECT_EQ(projects.list().size(), 2u);
}

TEST_F(ProjectStoreTest, ImportRefusesForeignAndDamagedFilesInChinese) {
    LocalStore store(dir.db());
    ProjectStore projects(store);
    const std::string good = [&] {
        const std::string id = projects.create(info()).id;
        projects.addCase(id, "立管", form(1001, "1"));
        std::string text = projects.exportFile(id);
        projects.remove(id);
        return text;
    }();
    auto edited = [&](const std::function<void(J&)>& change) {
        J j = J::parse(good);
        change(j);
        return j.dump();
    };
    const std::vector<std::pair<std::string, std::string>> files{
        {"", "无法导入：文件不是有效的JSON"},
        {"{\"format\":\"aqualith-project\",", "无法导入：文件不是有效的JSON"},
        {"[1,2]", "无法导入：不是本程序导出的项目文件"},
        {R"({"name":"某项目","cases":[]})", "无法导入：不是本程序导出的项目文件"},
        {edited([](J& j) { j["format"] = "other-program"; }), "无法导入：不是本程序导出的项目文件"},
        {edited([](J& j) { j["version"] = 2; }), "无法导入：项目文件来自更新版本的程序"},
        {edited([](J& j) { j["version"] = "1"; }), "无法导入：项目文件已损坏"},
        {edited([](J& j) { j["cases"] = J::object(); }), "无法导入：项目文件已损坏"},
        {edited([](J& j) { j["cases"][0]["state"] = "x"; }), "无法导入：项目文件已损坏"},
        {edited([](J& j) { j["cases"][0].erase("toolId"); }), "无法导入：项目文件已损坏"},
        {edited([](J& j) { j["cases"].push_back(j["cases"][0]); }), "无法导入：项目文件已损坏"},
        {edited([](J& j) { j["project"]["name"] = " "; }), "无法导入：项目名称不能为空"},
        {edited([](J& j) { j["cases"][0]["toolId"] = 9999; }), "无法导入：本程序没有工具9999"},
    };
    for (const auto& [text, message] : files) {
        try {
            projects.importFile(text, [](int id) { return id == 1001; });
            ADD_FAILURE() << "imported " << text;
        } catch (const ProjectError& e) {
            EXPECT_EQ(e.what(), message) << text;
        }
    }
    EXPECT_TRUE(projects.list().empty());
    EXPECT_EQ(projects.importFile(good, [](int id) { return id == 1001; }).cases.size(), 1u);
}

// A writer saving the cases of a project over and over is killed at random
// moments; the project always reopens whole, each case as one of its saves.
TEST_F(ProjectStoreTest, ProjectSurvivesAWriterKilledMidSave) {
    std::string id;
    std::vector<std::string> caseIds;
    {
        LocalStore store(dir.db());
        ProjectStore projects(store);
        id = projects.create(info()).id;
        for (const char* name : {"立管JL-1", "立管JL-2", "立管JL-3"})
            caseIds.push_back(projects.addCase(id, name, form(1001, "0")).id);
    }
    std::mt19937 random(20261216);
    for (int round = 0; round < 12; ++round) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(ready[0]);
            try {
                LocalStore store(dir.db());
                ProjectStore projects(store);
                for (long n = 1;; ++n) {
                    // Every save also adds and removes a case, so the record changes size.
                    projects.overwriteCase(id, caseIds[n % 3], form(1001, std::to_string(n)));
                    const std::string extra =
                        projects.addCase(id, "临时" + std::to_string(round) + "-" + std::to_string(n), form(1002, "1"))
                            .id;
                    projects.removeCase(id, extra);
                    if (n == 1) (void)!::write(ready[1], "x", 1);
                }
            } catch (const std::exception& e) {
                std::fprintf(stderr, "writer stopped: %s\n", e.what());
            }
            ::_exit(3);
        }
        ::close(ready[1]);
        char byte;
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);
        ::close(ready[0]);
        ::usleep(std::uniform_int_distribution<int>(0, 60'000)(random));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);

        LocalStore store(dir.db());
        ProjectStore projects(store);
        Project p = projects.get(id);
        // A kill between adding and removing the extra case leaves it behind.
        ASSERT_GE(p.cases.size(), 3u) << "round " << round;
        ASSERT_LE(p.cases.size(), 3u + static_cast<std::size_t>(round) + 1) << "round " << round;
        for (std::size_t k = 3; k < p.cases.size(); ++k) EXPECT_TRUE(p.cases[k].name.starts_with("临时"));
        for (std::size_t k = 0; k < 3; ++k) {
            const SavedCase& c = p.cases[k];
            EXPECT_EQ(c.id, caseIds[k]);
            const std::string flow = c.state["S_流量_tmp"];
            EXPECT_EQ(c.state.dump(), form(1001, flow).state.dump());
            EXPECT_EQ(c.result["S_平均流速_ms"], flow + "1");
        }
    }
}

TEST_F(ProjectStoreTest, AStoreSetAsideKeepsItsProjects) {
    std::string id;
    {
        LocalStore store(dir.db());
        ProjectStore projects(store);
        id = projects.create(info()).id;
        projects.addCase(id, "立管JL-1", form(1001, "2"));
        store.set("webdata_pipe", "reference data, fetched again");
    }
    setAsideStore(dir.db());
    LocalStore store(dir.db());
    ProjectStore projects(store);
    EXPECT_EQ(projects.get(id).cases.at(0).name, "立管JL-1");
    EXPECT_EQ(store.get("webdata_pipe"), "");
}

TEST_F(ProjectStoreTest, ADamagedProjectRecordHidesNoOther) {
    LocalStore store(dir.db());
    ProjectStore projects(store);
    const std::string good = projects.create(info()).id;
    store.set(std::string(kProjectKeyPrefix) + "broken", "{\"id\":\"broken\",");
    ASSERT_EQ(projects.list().size(), 1u);
    EXPECT_EQ(projects.list()[0].id, good);
    try {
        projects.get("broken");
        ADD_FAILURE();
    } catch (const ProjectError& e) {
        EXPECT_STREQ(e.what(), "项目记录已损坏，无法打开");
    }
}

}  // namespace
}  // namespace aq
