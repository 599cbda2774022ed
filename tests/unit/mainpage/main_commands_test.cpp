// The main page's commands over the real stores, the real tools and, for the
// account and start-up commands, the running stand-in service.
#include <gtest/gtest.h>
#include <sodium.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "app/book_export.h"
#include "main_fixture.h"

namespace aq::test {
namespace {

using nlohmann::json;

TEST_F(MainCommandsTest, Tool1001CalculatesShowsItsBookAndCopiesIt) {
    start();
    json opened = run("tool.open", {{"toolId", 1001}});
    // The later commands address the open tool by this page number, not by its tool id.
    int page = opened["page"];
    EXPECT_EQ(fetches, 1);
    EXPECT_TRUE(opened["view"]["computed"].get<bool>());
    // A guest's first open shows the worked example's defaults, already calculated.
    json speed = findCell(opened["view"]["results"], "S_平均流速_ms");
    ASSERT_FALSE(speed.is_null());
    EXPECT_FALSE(speed["text"].get<std::string>().empty());

    // The results are already calculated, yet copying is refused: it needs the book on screen,
    // which tool.book brings up below. The refusal is a null text plus a toast, not an error.
    json before = run("tool.copy", {{"page", page}});
    EXPECT_TRUE(before["text"].is_null());
    EXPECT_EQ(toastTitles().back(), "请先完成计算");

    json book = run("tool.book", {{"page", page}})["view"];
    EXPECT_TRUE(book["bookPage"].get<bool>());
    std::string text = book["book"];
    // The book must show the speed exactly as the results do, so both use the same formatting.
    EXPECT_NE(text.find(speed["text"].get<std::string>()), std::string::npos);
    EXPECT_EQ(text.find("<--"), std::string::npos);
    EXPECT_EQ(run("tool.copy", {{"page", page}})["text"], text);

    // Calculating again leaves the book and returns to the form.
    json back = run("tool.calc", {{"page", page}})["view"];
    EXPECT_FALSE(back["bookPage"].get<bool>());
}

// The Base64 document of a tool.bookFile reply, and its text as pdftotext reads it.
std::string decodeFile(const json& file) {
    std::string data = file["data"];
    // Decoded data is about three quarters of the Base64 length, so a buffer as long as the text
    // is big enough; resize then cuts it to the n bytes written.
    std::string bytes(data.size(), '\0');
    std::size_t n = 0;
    // No characters are ignored and no end pointer is passed, so libsodium reports an error if
    // anything is left unparsed. The variant is standard Base64 with padding.
    EXPECT_EQ(sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), data.data(), data.size(),
                                nullptr, &n, nullptr, sodium_base64_VARIANT_ORIGINAL),
              0);
    bytes.resize(n);
    return bytes;
}

// Writes the PDF to a temporary file and reads back what pdftotext prints. The inner block closes
// the stream first, so the tool sees the complete file. If pdftotext is not installed the result
// is empty, and the searches in the caller fail.
std::string pdfText(const std::string& pdf) {
    // The process id in the name keeps test processes that run side by side from overwriting each
    // other's file.
    std::filesystem::path p =
        std::filesystem::temp_directory_path() / ("aq-bookfile-" + std::to_string(::getpid()) + ".pdf");
    { std::ofstream(p, std::ios::binary) << pdf; }
    std::string out;
    // The final "-" sends the text to standard output, where the pipe picks it up; the quotes keep
    // a path with blanks in one piece.
    if (FILE* f = ::popen(("pdftotext -raw -enc UTF-8 '" + p.string() + "' -").c_str(), "r")) {
        char buf[4096];
        while (std::size_t k = std::fread(buf, 1, sizeof buf, f)) out.append(buf, k);
        ::pclose(f);
    }
    std::filesystem::remove(p);
    return out;
}

TEST_F(MainCommandsTest, TheBookOnScreenComesAsAWordOrPdfFileWithTheProjectFields) {
    start();
    int page = run("tool.open", {{"toolId", 1001}})["page"];
    // An export before the book is shown gives a null file and a toast, as copying does. An
    // unknown format is a caller's mistake and throws instead.
    EXPECT_TRUE(run("tool.bookFile", {{"page", page}, {"format", "pdf"}})["file"].is_null());
    EXPECT_EQ(toastTitles().back(), "请先完成计算");
    EXPECT_THROW(run("tool.bookFile", {{"page", page}, {"format", "rtf"}}), CommandError);

    std::string book = run("tool.book", {{"page", page}})["view"]["book"];
    json docx = run("tool.bookFile", {{"page", page}, {"format", "docx"}})["file"];
    EXPECT_EQ(docx["name"], "生活给水管水力详算.docx");
    // A docx file is a ZIP archive, and those begin with the letters PK.
    EXPECT_EQ(decodeFile(docx).substr(0, 2), "PK");
    json pdf = run("tool.bookFile", {{"page", page}, {"format", "pdf"}})["file"];
    EXPECT_EQ(pdf["name"], "生活给水管水力详算.pdf");
    EXPECT_EQ(pdf["mime"], "application/pdf");
    std::string text = pdfText(decodeFile(pdf));
    // Without a header source the date falls back to the fixture's clock, so the test does not
    // depend on the real day.
    EXPECT_NE(text.find("日期：" + localDate(clock)), std::string::npos) << text;  // no project: dated today
    // One line is enough to recognise the book, and it avoids comparing line breaks that the PDF
    // layout may change.
    std::string firstLine = book.substr(0, book.find('\n'));
    EXPECT_NE(text.find(firstLine), std::string::npos);

    // A project fills the header.
    main->bookHeader([](int toolId) {
        // The tool id goes into the project name, so finding "项目1001" in the PDF proves that the
        // callback was asked about the right tool.
        return BookHeader{"项目" + std::to_string(toolId), "P-9", "王工", "赵工", "2027-01-02"};
    });
    // The same page is exported again without reopening the book, so the header is fetched for
    // each export.
    text = pdfText(decodeFile(run("tool.bookFile", {{"page", page}, {"format", "pdf"}})["file"]));
    EXPECT_NE(text.find("工程名称：项目1001"), std::string::npos) << text;
    EXPECT_NE(text.find("设计：王工"), std::string::npos);
    EXPECT_NE(text.find("日期：2027-01-02"), std::string::npos);
    // What the desktop prints from.
    json source = run("tool.bookSource", {{"page", page}})["book"];
    // Printing gets the raw book text and the header fields separately, not a finished file.
    EXPECT_EQ(source["text"], book);
    EXPECT_EQ(source["title"], "生活给水管水力详算");
    EXPECT_EQ(source["header"]["checker"], "赵工");
}

TEST_F(MainCommandsTest, ForgettingTheSavedFormReopensWithDefaults) {
    start();
    int page = run("tool.open", {{"toolId", 1001}})["page"];
    // The default is read from the tool before anything is typed, so the test holds whatever that
    // default is.
    json defaults = findCell(run("tool.view", {{"page", page}})["view"]["params"], "S_管长_m");
    run("tool.set", {{"page", page}, {"key", "S_管长_m"}, {"value", "77"}});
    run("tool.calc", {{"page", page}});
    run("tool.close", {{"page", page}});
    page = run("tool.open", {{"toolId", 1001}})["page"];
    // The typed 77 survives closing and reopening, which shows there is a saved form to forget.
    EXPECT_EQ(findCell(run("tool.view", {{"page", page}})["view"]["params"], "S_管长_m")["value"], "77");
    // Forgotten while the page is still open with 77 in it: closing it afterwards must not save
    // the value again.
    run("tool.forget", {{"toolId", 1001}});
    run("tool.closeAll");
    EXPECT_EQ(main->sessionCount(), 0u);
    page = run("tool.open", {{"toolId", 1001}})["page"];
    EXPECT_EQ(findCell(run("tool.view", {{"page", page}})["view"]["params"], "S_管长_m")["value"], defaults["value"]);
    // If the default were 77 itself, the comparison above would prove nothing.
    EXPECT_NE(defaults["value"], "77");
}

TEST_F(MainCommandsTest, TypingChangesTheStateAndBadValuesAreRefused) {
    start();
    int page = run("tool.open", {{"toolId", 1001}})["page"];
    json v = run("tool.set", {{"page", page}, {"key", "S_管长_m"}, {"value", "12.5"}})["view"];
    EXPECT_EQ(findCell(v["params"], "S_管长_m")["value"], "12.5");
    // This field does not take free text; an unacceptable value throws and is not stored silently.
    EXPECT_THROW(run("tool.set", {{"page", page}, {"key", "I_管径id"}, {"value", "x"}}), CommandError);
    EXPECT_THROW(run("tool.set", {{"page", page}}), CommandError);
    // With a single tool open, a number 100 higher belongs to no page.
    EXPECT_THROW(run("tool.calc", {{"page", page + 100}}), CommandError);
    EXPECT_THROW(run("tool.open", {{"toolId", 9999}}), CommandError);
    EXPECT_THROW(run("tool.action", {{"page", page}, {"name", "no-such-action"}}), CommandError);
}

TEST_F(MainCommandsTest, AnOptionChangeRecalculatesAndPushesEveryOpenTool) {
    start();
    int a = run("tool.open", {{"toolId", 1001}})["page"];
    int b = run("tool.open", {{"toolId", 3001}})["page"];
    // Closed before the option changes, so its page must be missing from the pushes while a and c
    // stay in opening order.
    run("tool.close", {{"page", b}});
    int c = run("tool.open", {{"toolId", 1004}})["page"];
    // Drops what the opening of the tools sent, so the list holds just the events of the option
    // change.
    events.clear();
    options->update([](Options& o) { o.decimalPlaces = 4; });
    std::vector<int> pushed;
    for (const auto& e : events)
        if (e.name == "tool:view") pushed.push_back(e.payload["page"]);
    EXPECT_EQ(pushed, (std::vector<int>{a, c}));
    // Takes the first event as the push for a, because tool 1001 is the one whose results hold
    // this cell.
    json speed = findCell(events.front().payload["view"]["results"], "S_平均流速_ms");
    std::string t = speed["text"];
    ASSERT_NE(t.find('.'), std::string::npos);
    // Counts the digits after the point: "1.2345" has 6 characters with the point at index 1, and
    // 6 - 1 - 1 = 4.
    EXPECT_EQ(t.size() - t.find('.') - 1, 4u) << t;
    EXPECT_EQ(main->sessionCount(), 2u);
}

TEST_F(MainCommandsTest, WorkAreaCommandsFollowTheOptionLimit) {
    start();
    // Room for two pages: 1001 and 1004 fill it, and selecting 3001 pushes out 1001, the oldest.
    options->update([](Options& o) { o.maxActiveToolCount = 2; });
    run("workArea.select", {{"id", 1001}, {"title", "a"}});
    run("workArea.select", {{"id", 1004}, {"title", "b"}});
    json r = run("workArea.select", {{"id", 3001}, {"title", "c"}});
    EXPECT_EQ(r["evicted"], 1001);
    EXPECT_EQ(r["pages"].size(), 2u);
    // Selecting the page that is already current is reported as a repeat.
    EXPECT_TRUE(run("workArea.select", {{"id", 3001}, {"title", "c"}})["repeat"].get<bool>());
    r = run("workArea.back");
    // 1001 is gone, so going back from 3001 leads to 1004.
    EXPECT_EQ(r["currentId"], 1004);
    EXPECT_EQ(r["slide"], "left");
    EXPECT_EQ(run("workArea.clear")["pages"].size(), 0u);
}

// The next main page finds the pages open when this one went; clearing does not forget them.
TEST_F(MainCommandsTest, OpenPagesComeBackAfterAReload) {
    start();
    run("workArea.select", {{"id", 1001}, {"title", "生活给水管水力详算"}});
    run("workArea.select", {{"id", 4}, {"title", "设置关于"}});
    run("workArea.select", {{"id", 3001}, {"title", "生活排水横管水力计算"}});
    // Makes the middle page current, so a restore that simply picked the last page would be
    // noticed: id 4 must return at index 1.
    EXPECT_EQ(run("workArea.switch", {{"id", 4}})["currentId"], 4);
    run("workArea.clear");
    // The old main page is destroyed before its successor starts, and the new one registers in its
    // own command table.
    main.reset();
    Commands next;
    auto again = startOn(next);
    std::vector<std::pair<int, int>> changes;
    // Hooked up before the restore so that it catches the change; -1 as the origin means no page
    // was on top.
    again->onPageChange([&](int from, int to) { changes.push_back({from, to}); });
    json r = next.invokeNow("workArea.restore", json::object());
    ASSERT_EQ(r["pages"].size(), 3u);
    EXPECT_EQ(r["pages"][1]["toolTitle"], "设置关于");
    EXPECT_EQ(r["currentId"], 4);
    EXPECT_EQ(r["index"], 1);
    EXPECT_EQ(changes, (std::vector<std::pair<int, int>>{{-1, 4}}))
        << "the options panel's sync hook sees it come on top";
    // Only an empty work area takes them back.
    next.invokeNow("workArea.select", {{"id", 1004}, {"title", "住宅给水设计秒流量"}});
    // Three restored pages and the one just selected make 4. A second restore returns this list as
    // it is and adds nothing.
    EXPECT_EQ(next.invokeNow("workArea.restore", json::object())["pages"].size(), 4u);
}

// The page shows the catalog the tools declare, and the work area names its
// pages itself, whatever title a caller sends.
TEST_F(MainCommandsTest, CatalogComesFromTheToolsAndPagesAreNamedByTheCore) {
    start();
    json c = run("catalog.list");
    EXPECT_EQ(c["tools"][0],
              json::parse(R"({"id":1001,"category":1,"title":"生活给水管水力详算","hint":"生活给水管水力详细计算"})"));
    std::vector<int> listed, declared;
    for (const auto& t : c["tools"]) {
        listed.push_back(t["id"]);
        EXPECT_FALSE(t["hint"].get<std::string>().empty()) << t["id"];
        bool known = false;
        // Looks for the tool's category among those listed; a tool with an unlisted one would have
        // no section to appear in.
        for (const auto& cat : c["categories"]) known = known || cat["id"] == t["category"];
        EXPECT_TRUE(known) << t["id"] << " is listed under no category";
    }
    for (const ToolDef* t : allTools()) declared.push_back(t->id);
    // Compares order as well as content: the page lists the tools in the order in which they are
    // declared.
    EXPECT_EQ(listed, declared);
    EXPECT_EQ(c["menuPages"],
              json::parse(R"([{"id":2,"title":"工单系统"},{"id":3,"title":"邀请分享"},{"id":4,"title":"设置关于"}])"));

    // Sent without a title: the name is taken from the tool. The next call sends a wrong one,
    // which must be ignored.
    json r = run("workArea.select", {{"id", 1004}});
    EXPECT_EQ(r["pages"][0]["toolTitle"], "住宅给水设计秒流量");
    r = run("workArea.select", {{"id", 3}, {"title", "what the page says"}});
    EXPECT_EQ(r["pages"][1]["toolTitle"], "邀请分享");
    EXPECT_EQ(r["currentTitle"], "邀请分享");
}

TEST_F(MainCommandsTest, SearchAndThemeCommands) {
    start();
    json r = run("catalog.search", {{"text", " 排水 "}});
    EXPECT_EQ(r["sections"], json::parse(R"([{"category":3,"tools":[3001,3002,3003]}])"));
    EXPECT_EQ(r["message"], "");
    r = run("catalog.search", {{"text", "消防栓"}});
    EXPECT_EQ(r["sections"], json::array());
    // An empty result comes with a text to show, while a search that finds something has an empty
    // message.
    EXPECT_EQ(r["message"], "没有找到匹配的计算工具");

    EXPECT_EQ(run("appearance.theme")["theme"], "system");
    EXPECT_EQ(run("appearance.setTheme", {{"theme", "dark"}})["theme"], "dark");
    EXPECT_THROW(run("appearance.setTheme", {{"theme", "blue"}}), CommandError);
    // A refused theme leaves the earlier choice in place.
    EXPECT_EQ(run("appearance.theme")["theme"], "dark");
    // A new version retires every cache entry; the choice is not one of them.
    store->set("theme", "purple");
    // The value was written straight into the store, past the check in setTheme; an unknown name
    // there reads as "system".
    EXPECT_EQ(run("appearance.theme")["theme"], "system");
}

TEST_F(MainCommandsTest, RedirectRecordIsTakenOnceUnlessItBelongsToAPage) {
    start();
    run("main.redirect", {{"redirectToolId", "1004"}});
    // Reading a tool's redirect uses it up, so the next read gives null.
    EXPECT_EQ(run("main.redirect")["toolId"], 1004);
    EXPECT_TRUE(run("main.redirect")["toolId"].is_null());
    cacheSave(*cache, "redirect", nlohmann::ordered_json{{"toolId", 2}, {"gongdan", "x"}});
    EXPECT_EQ(run("main.redirect")["toolId"], 2);
    EXPECT_EQ(run("main.redirect")["toolId"], 2);  // left for the work-order page
    cacheSave(*cache, "redirect", nlohmann::ordered_json{{"toolId", 0}});
    // Id 0 means no redirect and is reported as null.
    EXPECT_TRUE(run("main.redirect")["toolId"].is_null());
}

TEST_F(MainCommandsTest, WindowSizeIsRememberedOnlyWithTheOption) {
    start();
    // With the option off the size is not saved, and the answer says so without an error. The
    // default of 710 by 738 still applies.
    EXPECT_FALSE(run("main.saveFormSize", {{"w", 800}, {"h", 600}})["saved"].get<bool>());
    json s = run("main.formSize");
    EXPECT_EQ(s["w"], 710);
    EXPECT_EQ(s["h"], 738);
    options->update([](Options& o) { o.autoRestoreFormSize = true; });
    EXPECT_TRUE(run("main.saveFormSize", {{"w", 800}, {"h", 600}})["saved"].get<bool>());
    s = run("main.formSize");
    EXPECT_EQ(s["w"], 800);
    EXPECT_EQ(s["h"], 600);
    // A width of 0 is refused with an error, even though the option is on.
    EXPECT_THROW(run("main.saveFormSize", {{"w", 0}, {"h", 600}}), CommandError);
    options->update([](Options& o) { o.autoRestoreFormSize = false; });
    // The saved 800 is ignored once the option is off, and the default width is back.
    EXPECT_EQ(run("main.formSize")["w"], 710);
}

TEST_F(MainCommandsTest, FixedWebPages) {
    start("http://svc.test");
    EXPECT_EQ(fixedWebPage("http://svc.test", "https://l/", 1), "http://svc.test/user-agreement.html");
    EXPECT_EQ(fixedWebPage("http://svc.test", "https://l/", 2), "http://svc.test/privacy-policy.html");
    // Page 3 is the separate link, returned unchanged, and page 4 is the service address itself;
    // the first two are documents below that address.
    EXPECT_EQ(fixedWebPage("http://svc.test", "https://l/", 3), "https://l/");
    EXPECT_EQ(fixedWebPage("http://svc.test", "https://l/", 4), "http://svc.test");
    // A number without a page gives an empty address, not an error.
    EXPECT_EQ(run("main.webPage", {{"n", 5}})["url"], "");
}

// Asynchronous commands run the loop until they answer.
class MainServiceTest : public MainCommandsTest {
protected:
    // Like run(), but for commands that answer after a round trip to the service. If wait ends
    // without an answer, the result is a failed reply with the text "no reply", so the caller's
    // check on ok fails readably.
    CommandReply runAsync(const std::string& name, const json& args = json::object()) {
        std::optional<CommandReply> out;
        commands.invoke(name, args, [&](CommandReply r) { out = std::move(r); });
        wait([&] { return out.has_value(); });
        return out.value_or(CommandReply{false, nullptr, "no reply"});
    }
};

TEST_F(MainServiceTest, WhatsNewIsShownUntilConfirmed) {
    GatewayProcess service(AQ_GATEWAY_BIN, AQ_TEST_DATA_DIR, dir);
    // The client and the main page must both point at the process just started, whose address is
    // known only now.
    connect(service.url());
    start(service.url());
    EXPECT_TRUE(run("main.startup")["whatsNew"].get<bool>());
    CommandReply r = runAsync("main.whatsNew");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.result["code"], 0);
    EXPECT_FALSE(r.result["data"].value("whatsNew", "").empty());
    // Fetching the news does not mark it as read; that takes main.whatsNewSeen, so a user who
    // closes the window early sees it again.
    EXPECT_TRUE(run("main.startup")["whatsNew"].get<bool>());  // not yet confirmed
    run("main.whatsNewSeen");
    EXPECT_FALSE(run("main.startup")["whatsNew"].get<bool>());
}

TEST_F(MainServiceTest, RefreshAsAGuestIsRefusedAndLogoutFailsWithoutService) {
    GatewayProcess service(AQ_GATEWAY_BIN, AQ_TEST_DATA_DIR, dir);
    connect(service.url());
    start(service.url());
    EXPECT_FALSE(run("main.user")["loggedIn"].get<bool>());
    CommandReply r = runAsync("main.refreshUser", {{"silent", true}});
    // A guest's refresh completes normally, and the refusal is in the non-zero code.
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_NE(r.result["code"], 0);
    // Stopped on purpose, so that the logout has no server to reach and must fail with a text
    // instead of a code.
    service.stop();
    r = runAsync("main.logout");
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.empty());
}

}  // namespace
}  // namespace aq::test
