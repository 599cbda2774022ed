// Undo and redo on a tool page, saved cases of projects reopened on the next
// start, and results fed from one tool into another.
#include <gtest/gtest.h>
#include <sodium.h>

#include <cstdio>
#include <fstream>

#include "main_fixture.h"
#include "tools/chains.h"

namespace aq::test {
namespace {

using nlohmann::json;

// These tests drive the tool pages by command name and JSON, as the running program would, and
// check the views, refusals and events that come back. A page number from tool.open ties the later
// commands together: edits go in through tool.set, list rows through tool.action, results through
// tool.calc. Projects save a page's form as a case, and chains carry one tool's result into
// another's input. The fixture only prepares the stores, so each test calls start() before its
// first command. Events gather in one list for the whole test, so a check for a new event compares
// counts before and after.
class ToolPagesTest : public MainCommandsTest {
protected:
    json view(int page) { return run("tool.view", {{"page", page}})["view"]; }
    // A key that is not on the form makes findCell return null, and the conversion to a string
    // then throws, so a renamed field fails the test instead of comparing as empty text.
    std::string param(int page, const std::string& key) {
        return findCell(view(page)["params"], key)["value"].get<std::string>();
    }
    // Returns the view that tool.set itself replies with, so the effect of one edit can be checked
    // without a second command. The tests pass numbers as text, the way they stand in the form.
    json set(int page, const std::string& key, const json& value) {
        return run("tool.set", {{"page", page}, {"key", key}, {"value", value}})["view"];
    }
    // 1007 with one row of 10 users at 200 L/d over 24 h, Kh 2.5: 0.23 m³/h at most.
    int open1007() {
        int page = run("tool.open", {{"toolId", 1007}})["page"];
        for (auto [k, v] : {std::pair{"S_最高日用水定额", "200"},
                            {"S_数量", "10"},
                            {"S_用水小时_h", "24"},
                            {"S_时变化系数kh", "2.5"}})
            set(page, k, v);
        // The four values above are only the form's entry fields; "add" puts them into the list as
        // a row, and the calculation must come after it. The fields keep their values, so another
        // "add" enters an equal row.
        run("tool.action", {{"page", page}, {"name", "add"}});
        run("tool.calc", {{"page", page}});
        return page;
    }
    // Counts the views pushed to one page since the test began. The number only grows, so a caller
    // takes it before an action and expects a larger one after.
    std::size_t viewEvents(int page) const {
        std::size_t n = 0;
        for (const auto& e : events)
            if (e.name == "tool:view" && e.payload.value("page", 0) == page) ++n;
        return n;
    }
    // Turns a refused command into its message, so that one EXPECT_EQ checks both that it failed
    // and why. A command that goes through gives "accepted", which matches no expected message; an
    // exception of another type is not caught and fails the test.
    std::string refusal(const std::string& name, const json& args) {
        try {
            run(name, args);
        } catch (const CommandError& e) {
            return e.what();
        }
        return "accepted";
    }
};

TEST_F(ToolPagesTest, UndoAndRedoTakeBackFormEditsWithTheirResults) {
    start();
    int page = run("tool.open", {{"toolId", 1001}})["page"];
    // The view as opened is the reference for the whole test: its results are compared after one
    // undo, and its params again after everything has been undone.
    json first = view(page);
    EXPECT_FALSE(first["canUndo"].get<bool>());
    const std::string length = param(page, "S_管长_m");

    // An edit alone does not recalculate: it marks the results stale until tool.calc runs or an
    // undo leads back to the calculated form.
    json edited = set(page, "S_管长_m", "20");
    EXPECT_TRUE(edited["stale"].get<bool>());
    json undone = run("tool.undo", {{"page", page}})["view"];
    EXPECT_EQ(findCell(undone["params"], "S_管长_m")["value"], length);
    // Back to the calculated form: its results are current again.
    EXPECT_FALSE(undone["stale"].get<bool>());
    EXPECT_EQ(undone["results"], first["results"]);
    EXPECT_TRUE(undone["canRedo"].get<bool>());
    json redone = run("tool.redo", {{"page", page}})["view"];
    EXPECT_EQ(findCell(redone["params"], "S_管长_m")["value"], "20");
    EXPECT_TRUE(redone["stale"].get<bool>());

    // Typing on in one field is one step; a calculation ends it.
    set(page, "S_管长_m", "2");
    set(page, "S_管长_m", "21");
    // "2" and "21" were typed without a calculation between them, so one undo passes over both and
    // lands on the "20" from before.
    EXPECT_EQ(findCell(run("tool.undo", {{"page", page}})["view"]["params"], "S_管长_m")["value"], "20");
    run("tool.redo", {{"page", page}});
    // The calculation in each round closes the step. Without it the 60 edits of this one field
    // would merge into a single step and the count below would not hold.
    for (int n = 1; n <= 60; ++n) {
        set(page, "S_管长_m", std::to_string(n));
        run("tool.calc", {{"page", page}});
    }
    // From "60", fifty undos lead to "10", and canUndo must still be true after the last of them.
    // A history limited to 50 steps would fail here.
    for (int n = 0; n < 50; ++n) ASSERT_TRUE(run("tool.undo", {{"page", page}})["view"]["canUndo"].get<bool>()) << n;
    EXPECT_EQ(param(page, "S_管长_m"), "10");
    set(page, "S_管长_m", "7");
    // A new edit made after undoing drops the steps that could have been redone, here the way back
    // up to "60".
    EXPECT_FALSE(view(page)["canRedo"].get<bool>());
    // Undoing with nothing left to undo changes nothing.
    while (view(page)["canUndo"].get<bool>()) run("tool.undo", {{"page", page}});
    // The loop above has gone back past "10" to the form as first opened, so the history must
    // reach over more than 60 steps. The extra undo is accepted rather than refused and returns
    // the same params.
    EXPECT_EQ(run("tool.undo", {{"page", page}})["view"]["params"], first["params"]);

    // A row added to a list goes again with its undo.
    int list = run("tool.open", {{"toolId", 1007}})["page"];
    // Only the tables are compared, since the added row is what the undo has to remove.
    json before = view(list)["tables"];
    run("tool.action", {{"page", list}, {"name", "add"}});
    EXPECT_NE(view(list)["tables"], before);
    EXPECT_EQ(run("tool.undo", {{"page", list}})["view"]["tables"], before);
}

TEST_F(ToolPagesTest, ASavedCaseReopensItsFormOnTheNextStart) {
    start();
    int page = run("tool.open", {{"toolId", 1001}})["page"];
    set(page, "S_管长_m", "33");
    set(page, "S_流量_tmp", "3.5");
    json saved = run("tool.calc", {{"page", page}})["view"];
    ASSERT_TRUE(saved["computed"].get<bool>());
    json project = run("project.create", {{"name", "3#楼给排水"},
                                          {"number", "GPS-017"},
                                          {"designer", "张工"},
                                          {"checker", "李工"},
                                          {"date", "2026-12-16"}})["project"];
    // A name of blanks alone counts as empty, and nothing is saved under it.
    EXPECT_EQ(refusal("project.saveCase", {{"project", project["id"]}, {"page", page}, {"name", " "}}),
              "案例名称不能为空");
    json afterSave = run("project.saveCase", {{"project", project["id"]}, {"page", page}, {"name", "3#楼 立管JL-1"}});
    const std::string caseId = afterSave["case"];
    EXPECT_EQ(afterSave["cases"][0]["toolTitle"], "生活给水管水力详算");
    // Saving also ties the open page to its case, which is how the view can name it.
    EXPECT_EQ(view(page)["case"]["name"], "3#楼 立管JL-1");
    // The tool's own saved form moves on; the case stays as saved.
    set(page, "S_管长_m", "99");
    // This calculation makes 99 the tool's own last form, while the case keeps 33. The two values
    // must differ, or the reopened page could not show which of them it was filled from.
    run("tool.calc", {{"page", page}});
    run("tool.close", {{"page", page}});

    // A second dispatcher with its own main page works over the same stores, so whatever it finds
    // was written there and not merely held by the first one. It is declared before the page
    // object and so outlives it.
    Commands next;
    auto restarted = startOn(next);
    json projects = next.invokeNow("project.list", json::object())["projects"];
    ASSERT_EQ(projects.size(), 1u);
    EXPECT_EQ(projects[0]["caseCount"], 1);
    EXPECT_EQ(projects[0]["checker"], "李工");
    // Opening a case only answers which tool it belongs to. The form is filled by the next
    // tool.open of that tool, so the two commands belong together in this order.
    EXPECT_EQ(next.invokeNow("project.openCase", {{"project", project["id"]}, {"case", caseId}})["toolId"], 1001);
    json opened = next.invokeNow("tool.open", {{"toolId", 1001}});
    json reopened = opened["view"];
    EXPECT_EQ(findCell(reopened["params"], "S_管长_m")["value"], "33");
    EXPECT_EQ(findCell(reopened["params"], "S_流量_tmp")["value"], "3.5");
    // No tool.calc was sent to the new main page, yet the results equal those from before the
    // restart.
    EXPECT_EQ(reopened["results"], saved["results"]);
    EXPECT_EQ(reopened["case"]["projectName"], "3#楼给排水");
    // Its books carry the project's header.
    next.invokeNow("tool.book", {{"page", opened["page"]}});
    json header = next.invokeNow("tool.bookSource", {{"page", opened["page"]}})["book"]["header"];
    EXPECT_EQ(header["project"], "3#楼给排水");
    EXPECT_EQ(header["number"], "GPS-017");
    EXPECT_EQ(header["checker"], "李工");
    EXPECT_EQ(header["date"], "2026-12-16");
    // Only the page asked for opens with the case; the next one has the form last calculated.
    next.invokeNow("tool.set", {{"page", opened["page"]}, {"key", "S_管长_m"}, {"value", "55"}});
    next.invokeNow("tool.calc", {{"page", opened["page"]}});
    // Opened without a project.openCase before it, the tool takes its own last form: 55,
    // calculated just above on the page that belonged to the case. It has no case of its own.
    json own = next.invokeNow("tool.open", {{"toolId", 1001}})["view"];
    EXPECT_EQ(findCell(own["params"], "S_管长_m")["value"], "55");
    EXPECT_TRUE(own["case"].is_null());

    // Saving again writes over the case the page came from.
    next.invokeNow("project.openCase", {{"project", project["id"]}, {"case", caseId}});
    const int again = next.invokeNow("tool.open", {{"toolId", 1001}})["page"];
    next.invokeNow("tool.set", {{"page", again}, {"key", "S_管长_m"}, {"value", "44"}});
    // Only the page is passed, because the page knows the case it came from. No calculation
    // precedes this, so the edited 44 is saved as it stands in the form.
    next.invokeNow("project.overwriteCase", {{"page", again}});
    next.invokeNow("project.openCase", {{"project", project["id"]}, {"case", caseId}});
    json third = next.invokeNow("tool.open", {{"toolId", 1001}})["view"];
    EXPECT_EQ(findCell(third["params"], "S_管长_m")["value"], "44");
    // The second main page goes first, while its dispatcher and the fixture's stores still exist.
    restarted.reset();
}

TEST_F(ToolPagesTest, ProjectFilesMoveBetweenStoresAndForeignOnesAreRefused) {
    start();
    int page = run("tool.open", {{"toolId", 1009}})["page"];
    json project = run("project.create", {{"name", "地下室"}})["project"];
    run("project.saveCase", {{"project", project["id"]}, {"page", page}, {"name", "气压给水"}});
    json file = run("project.export", {{"project", project["id"]}});
    EXPECT_EQ(file["fileName"], "地下室.aqualith.json");

    // The import goes into the store that still holds the original, so it must get an id of its
    // own; otherwise the two projects would collide.
    json imported = run("project.import", {{"text", file["text"]}});
    EXPECT_NE(imported["project"]["id"], project["id"]);
    EXPECT_EQ(imported["cases"][0]["name"], "气压给水");
    EXPECT_EQ(imported["cases"][0]["toolId"], 1009);

    // The exported text is itself JSON, so a file from a program with other tools is made by
    // changing one tool number in a good export.
    json foreign = json::parse(file["text"].get<std::string>());
    foreign["cases"][0]["toolId"] = 9999;
    EXPECT_EQ(refusal("project.import", {{"text", foreign.dump()}}), "无法导入：本程序没有工具9999");
    EXPECT_EQ(refusal("project.import", {{"text", "{\"name\":\"x\"}"}}), "无法导入：不是本程序导出的项目文件");
    // Here the text is a JSON number and not a string, and it is refused with the message for
    // unreadable JSON.
    EXPECT_EQ(refusal("project.import", {{"text", 12}}), "无法导入：文件不是有效的JSON");
    // The original and the one good import: none of the three refused files left a project behind.
    EXPECT_EQ(run("project.list")["projects"].size(), 2u);
}

// Every case of a project in one PDF, calculated apart from the tools' own forms.
TEST_F(ToolPagesTest, AProjectsCasesMakeOneBookWithItsHeader) {
    start();
    json project =
        run("project.create", {{"name", "3#楼给排水"}, {"number", "GPS-017"}, {"designer", "张工"}})["project"];
    EXPECT_EQ(refusal("project.book", {{"project", project["id"]}, {"format", "pdf"}}), "项目中还没有案例");
    int page = run("tool.open", {{"toolId", 1001}})["page"];
    set(page, "S_管长_m", "33");
    run("tool.calc", {{"page", page}});
    run("project.saveCase", {{"project", project["id"]}, {"page", page}, {"name", "立管JL-1"}});
    // The second case is saved from a page that was just opened, without a tool.calc sent to it.
    run("project.saveCase",
        {{"project", project["id"]}, {"page", run("tool.open", {{"toolId", 1009}})["page"]}, {"name", "气压给水"}});
    set(page, "S_管长_m", "99");
    // The tool's own form moves on to 99 after the case was saved with 33. The book must print the
    // case's value, and building it must not disturb the 99.
    run("tool.calc", {{"page", page}});

    json book = run("project.book", {{"project", project["id"]}, {"format", "pdf"}});
    EXPECT_EQ(book["fileName"], "3#楼给排水计算书.pdf");
    const std::string b64 = book["base64"];
    // Base64 text is longer than the bytes it stands for, so a buffer of the text's length is
    // large enough; it is cut to the real length after decoding.
    std::string pdf(b64.size(), '\0');
    size_t length = 0;
    // No characters to ignore and no end pointer are given, so a stray character anywhere in the
    // text makes the decoding fail instead of ending it early.
    ASSERT_EQ(sodium_base642bin(reinterpret_cast<unsigned char*>(pdf.data()), pdf.size(), b64.c_str(), b64.size(),
                                nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL),
              0);
    pdf.resize(length);
    const auto file = dir / "book.pdf";
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // on disk before pdftotext reads it.
    std::ofstream(file, std::ios::binary) << pdf;
    std::string text;
    // Needs pdftotext on the machine. popen starts a shell and succeeds even when the program is
    // absent; the text then stays empty and the searches below fail.
    FILE* out = ::popen(("pdftotext -raw -enc UTF-8 '" + file.string() + "' -").c_str(), "r");
    ASSERT_NE(out, nullptr);
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, out)) > 0;) text.append(buf, n);
    ::pclose(out);
    // A case is headed by its name with the tool's title in brackets. The last string shows the
    // saved length, 33 m, and not the 99 now in the tool's form.
    for (const char* expected : {"3#楼给排水", "GPS-017", "张工", "立管JL-1（生活给水管水力详算）",
                                 "气压给水（生活气压给水设备）", "管道长度 L = 33 m"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    // Building the book left the tool's own form as the user last calculated it.
    run("tool.close", {{"page", page}});
    page = run("tool.open", {{"toolId", 1001}})["page"];
    // Closing and reopening reads the stored form again: still 99, so calculating the case with 33
    // did not write over it.
    EXPECT_EQ(param(page, "S_管长_m"), "99");

    set(page, "S_管长_m", "");
    // An incomplete form may be saved as a case. It is refused only when the book is made, with a
    // message that names the case and the missing input.
    run("project.saveCase", {{"project", project["id"]}, {"page", page}, {"name", "未填管长"}});
    EXPECT_EQ(refusal("project.book", {{"project", project["id"]}, {"format", "docx"}}),
              "案例“未填管长”无法生成计算书：管长不能为空");
    // The project still holds the incomplete case, yet the answer is about the format, so the
    // format is checked before the cases are calculated.
    EXPECT_EQ(refusal("project.book", {{"project", project["id"]}, {"format", "txt"}}), "format is docx or pdf");
}

// The chain table names real members: each source shows the result it offers,
// and each receiver has the input (and the unit it sets) on screen.
TEST_F(ToolPagesTest, EveryChainJoinsAShownResultToAShownInput) {
    start();
    // With an empty table the loop would check nothing and the test would pass.
    ASSERT_FALSE(chainRules().empty());
    for (const ChainRule& r : chainRules()) {
        json source = run("tool.open", {{"toolId", r.from}})["view"];
        // Only the result's place on the page is required here, not a value, as no calculation is
        // run on the source.
        EXPECT_FALSE(findCell(source["results"], r.fromKey).is_null()) << r.from << " " << r.fromKey;
        json params = run("tool.open", {{"toolId", r.to}})["view"]["params"];
        EXPECT_EQ(findCell(params, r.toKey).value("kind", ""), "input") << r.to << " " << r.toKey;
        // A rule without a unit key sets the value alone, so there is no unit choice to look for.
        if (r.unitKey.empty()) continue;
        bool offered = false;
        const json unit = findCell(params, r.unitKey);
        // The first element of an option is what the rule's unit must equal, since that is what a
        // feed sets in the receiver.
        for (const auto& option : unit["options"]) offered = offered || option[0] == r.unit;
        EXPECT_TRUE(offered) << r.to << " " << r.unitKey << " " << r.unit;
    }
}

TEST_F(ToolPagesTest, AChainedValueFollowsItsSource) {
    start();
    const int source = open1007();
    json offered = view(source)["feeds"];
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_EQ(offered[0]["to"], 1009);
    EXPECT_EQ(offered[0]["value"], "0.23");
    // The receiver is open before the feed, so the value must reach a page already on screen; a
    // closed receiver has its own test below.
    const int receiver = run("tool.open", {{"toolId", 1009}})["page"];

    EXPECT_EQ(run("tool.feed", {{"page", source}, {"to", 1009}})["toolId"], 1009);
    json fed = view(receiver);
    EXPECT_EQ(findCell(fed["params"], "S_最大时用水量")["value"], "0.23");
    EXPECT_EQ(findCell(fed["params"], "S_最大时用水量单位")["value"], "m3/h");
    // The feed calculates the receiver too: no tool.calc was sent to it.
    EXPECT_TRUE(fed["computed"].get<bool>());
    ASSERT_EQ(fed["links"].size(), 1u);
    EXPECT_EQ(fed["links"][0]["from"], 1007);
    EXPECT_EQ(fed["links"][0]["fromTitle"], "最高日最大时用水量");
    EXPECT_FALSE(fed["links"][0]["outOfDate"].get<bool>());

    // A change of the source reaches the receiver on screen at once.
    const std::size_t pushed = viewEvents(receiver);
    // A second equal row makes the source's 0.23 outdated before a new result exists. In this gap
    // the link is out of date and has nothing current to pull.
    run("tool.action", {{"page", source}, {"name", "add"}});
    EXPECT_GT(viewEvents(receiver), pushed);
    EXPECT_TRUE(view(receiver)["links"][0]["outOfDate"].get<bool>());
    EXPECT_EQ(refusal("tool.pull", {{"page", receiver}, {"key", "S_最大时用水量"}}),
              "来源工具尚无当前结果，请先完成计算");
    run("tool.calc", {{"page", source}});
    json link = view(receiver)["links"][0];
    // Calculating the source does not touch the receiver's input. The link offers 0.46, two rows
    // of 0.23, while the input keeps 0.23 until the user pulls.
    EXPECT_TRUE(link["outOfDate"].get<bool>());
    EXPECT_EQ(link["current"], "0.46");

    json pulled = run("tool.pull", {{"page", receiver}, {"key", "S_最大时用水量"}})["view"];
    EXPECT_EQ(findCell(pulled["params"], "S_最大时用水量")["value"], "0.46");
    EXPECT_FALSE(pulled["links"][0]["outOfDate"].get<bool>());
    // A pull recalculates the receiver as well, so its results belong to 0.46.
    EXPECT_FALSE(pulled["stale"].get<bool>());

    // Typed over by hand, the input is the user's own again.
    EXPECT_TRUE(set(receiver, "S_最大时用水量", "1")["links"].empty());
    // 1007 and 1001 are both real tools, but no rule joins them, so the feed is refused.
    EXPECT_EQ(refusal("tool.feed", {{"page", source}, {"to", 1001}}), "no such chain");
}

// A building's supply path: 1004's mean U0 sizes the path (1010), whose start
// pressure in metres is what the pump (1101) must deliver.
TEST_F(ToolPagesTest, ASupplyPathTakesItsBuildingsU0AndGivesItsStartPressureToThePump) {
    start();
    const int building = run("tool.open", {{"toolId", 1004}})["page"];
    set(building, "S_相同户数", "20");
    run("tool.action", {{"page", building}, {"name", "add"}});
    run("tool.calc", {{"page", building}});
    const int path = run("tool.open", {{"toolId", 1010}})["page"];
    run("tool.feed", {{"page", building}, {"to", 1010}});
    // The mean U0 fills one field of the path's form; the pipe sections still have to be entered
    // before the path can be calculated.
    EXPECT_EQ(param(path, "S_平均出流概率U0_百分之"), "1.84");
    // Each round fills the entry fields and adds them as one section, giving three sections in
    // this order.
    for (auto [length, ng] : {std::pair{"3", "4"}, {"3", "8"}, {"12.5", "40"}}) {
        set(path, "S_tmp管段长度_m", length);
        set(path, "S_tmp管段当量", ng);
        run("tool.action", {{"page", path}, {"name", "add"}});
    }
    run("tool.calc", {{"page", path}});
    EXPECT_EQ(findCell(view(path)["results"], "S_起点所需压力_m")["text"], "27.68");

    const int pump = run("tool.open", {{"toolId", 1101}})["page"];
    run("tool.feed", {{"page", path}, {"to", 1101}});
    EXPECT_EQ(param(pump, "S_最不利点工作压力"), "27.68");
    // The feed sets the unit together with the number. Were the receiver's old unit kept, 27.68
    // would be read as another pressure.
    EXPECT_EQ(param(pump, "S_最不利点工作压力单位"), "mH2O");
    ASSERT_EQ(view(pump)["links"].size(), 1u);
    EXPECT_EQ(view(pump)["links"][0]["from"], 1010);
    // 45 m + 8 m + 0.01 MPa (1.02 m) + the path's 27.68 m.
    EXPECT_EQ(findCell(view(pump)["results"], "S_水泵设计扬程_m")["text"], "81.70");
}

TEST_F(ToolPagesTest, AValueFedToAClosedToolArrivesWhenItOpens) {
    start();
    const int source = run("tool.open", {{"toolId", 1004}})["page"];
    // Nothing has been calculated in the source yet, so there is no result to pass on. The chain
    // itself exists: the same feed is accepted below.
    EXPECT_EQ(refusal("tool.feed", {{"page", source}, {"to", 1001}}), "请先完成计算");
    set(source, "S_户均当量", "1");
    set(source, "S_相同户数", "1");
    run("tool.action", {{"page", source}, {"name", "add"}});
    run("tool.calc", {{"page", source}});
    // 1001 has no open page at this point. The command still succeeds and names the tool, and the
    // value waits until that tool is opened.
    EXPECT_EQ(run("tool.feed", {{"page", source}, {"to", 1001}})["toolId"], 1001);

    const int receiver = run("tool.open", {{"toolId", 1001}})["page"];
    json opened = view(receiver);
    EXPECT_EQ(findCell(opened["params"], "S_流量_tmp")["value"], "0.20");
    EXPECT_EQ(findCell(opened["params"], "S_流量单位id")["value"], "L/s");
    // The waiting value is calculated on opening, just as a feed to an open page is.
    EXPECT_TRUE(opened["computed"].get<bool>());
    ASSERT_EQ(opened["links"].size(), 1u);
    EXPECT_EQ(opened["links"][0]["label"], "设计秒流量");

    // The fed value taken back is no link any more.
    json undone = run("tool.undo", {{"page", receiver}})["view"];
    EXPECT_NE(findCell(undone["params"], "S_流量_tmp")["value"], "0.20");
    EXPECT_TRUE(undone["links"].empty());
}

}  // namespace
}  // namespace aq::test
