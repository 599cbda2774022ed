// Real books of real tools, written as .docx and PDF and read back with the
// programs a user's machine would use: python-docx, pdftotext, pdftoppm.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "book/book.h"
#include "book/book_blocks.h"
#include "book/book_typeset.h"
#include "cli/headless.h"

namespace aq {
namespace {

namespace fs = std::filesystem;

// Makes books by running the calculation tools headless, writes them as .docx and PDF, and reads
// the files back with outside programs. toolBook gives the book's text, bookDocx and bookPdf turn
// it into bytes, and the fixture's save puts them in a folder of the test's own. What is read back
// is compared with bookBlocks of the same text, so the expected lines and cells come from the book
// itself. The last two tests go through the command line program instead and check its exit
// status, messages and files.
std::string run(const std::string& command, int* status = nullptr) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return out;
    std::array<char, 4096> buf{};
    while (std::size_t n = std::fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
    int rc = ::pclose(p);
    // A caller that takes the status judges it itself; for the others a failing command fails the
    // test.
    if (status) *status = rc;
    else EXPECT_EQ(rc, 0) << command;
    return out;
}

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// Runs one tool without a window and returns its book. calc and book are added after the caller's
// actions, since the book has to come from a finished calculation; the toasts are printed if there
// was none.
std::string toolBook(int id, std::vector<std::string> actions) {
    HeadlessRequest r;
    r.id = id;
    r.dataDir = AQ_TEST_DATA_DIR;
    actions.push_back("calc");
    actions.push_back("book");
    r.actions = actions;
    auto out = runHeadless(r);
    EXPECT_TRUE(out["computed"].get<bool>()) << out["toasts"].dump();
    return out["book"].get<std::string>();
}

// 1004 with `rows` lines in its table of households.
std::string residentialBook(int rows) {
    std::vector<std::string> actions;
    for (int i = 0; i < rows; ++i) {
        // The quota cycles from 150 to 240, so that neighbouring rows differ: row 0 has 150, row 9
        // has 240, row 10 has 150 again.
        actions.push_back("set S_用水定额_lpd=" + std::to_string(150 + 10 * (i % 10)));
        actions.push_back("set S_户均人数=2");
        actions.push_back("set S_户均当量=" + std::string(rows > 10 ? "1" : "4"));
        actions.push_back("set S_时变化系数kh=2.5");
        actions.push_back("set S_用水小时_h=24");
        // Short tables get 10, 11, 12 households, which tells the rows apart. Long ones get a
        // single household each, with a smaller equivalent above.
        actions.push_back("set S_相同户数=" + std::to_string(rows > 10 ? 1 : 10 + i));
        actions.push_back("add");
    }
    return toolBook(1004, actions);
}

// Text extraction sets blanks by the place of the glyphs, so they differ from the book's own.
// Wanted and found text are both stripped before they are compared.
std::string withoutBlanks(const std::string& s) {
    static const std::regex blanks("[\\s\u3000]+");
    return std::regex_replace(s, blanks, "");
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// Gives each test a folder of its own and the helpers that write a document and read it back.
class BookExport : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        // The process id and the test's name keep test programs that run side by side out of each
        // other's files.
        dir = fs::temp_directory_path() / ("aq-book-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override {
        // Setting AQ_BOOK_KEEP leaves the documents in place, to look at them after a failure.
        if (!std::getenv("AQ_BOOK_KEEP")) fs::remove_all(dir);
    }

    fs::path save(const std::string& name, const std::string& bytes) {
        fs::path p = dir / name;
        saveBookFile(p, bytes);
        return p;
    }

    // The script prints the document as JSON: header, footer, and a body whose entries are either
    // a paragraph "p" with its style or a "table" of rows.
    nlohmann::json readDocx(const fs::path& p) {
        return nlohmann::json::parse(run("/usr/bin/python3 " + quoted(AQ_READ_DOCX) + " " + quoted(p)));
    }

    // The text of each page, header and page number left out, blanks removed,
    // pages joined: a line that runs on to the next page reads as one.
    std::string pdfBody(const fs::path& pdf, const BookHeader& h, int* pages = nullptr) {
        std::string text = run("pdftotext -raw -enc UTF-8 " + quoted(pdf) + " -");
        std::vector<std::string> pageTexts;
        std::size_t start = 0;
        // Each page ends with a form feed, so "a\fb\f" gives two pages, and what follows the last
        // one is not a page.
        for (std::size_t ff; (ff = text.find('\f', start)) != std::string::npos; start = ff + 1)
            pageTexts.push_back(text.substr(start, ff - start));
        if (pages) *pages = static_cast<int>(pageTexts.size());
        std::string body;
        int n = 0;
        for (std::string page : pageTexts) {
            ++n;
            page = withoutBlanks(page);
            // Built without blanks to match the stripped page: the second of three pages must end
            // in "第2页共3页".
            std::string number = "第" + std::to_string(n) + "页共" + std::to_string(pageTexts.size()) + "页";
            std::string header = withoutBlanks("工程名称：" + h.project + "工程编号：" + h.number + "设计：" +
                                               h.designer + "校对：" + h.checker + "日期：" + h.date);
            EXPECT_EQ(page.find(header), 0u) << "page " << n << " starts with the header: " << page.substr(0, 200);
            EXPECT_GE(page.size(), number.size());
            EXPECT_EQ(page.substr(page.size() - number.size()), number) << "page " << n;
            // Cuts the header off the front and the page number off the end; what is left between
            // them belongs to the book.
            body += page.substr(header.size(), page.size() - header.size() - number.size());
        }
        return body;
    }

    // Every line and every table cell of the book, in order.
    void expectEveryLine(const std::string& body, const std::string& book) {
        // The search goes on after the last piece found. Pieces must therefore come in the book's
        // order, and a value that occurs twice in the book must be found twice.
        std::size_t at = 0;
        for (const BookBlock& b : bookBlocks(book)) {
            std::vector<std::string> pieces =
                b.isTable() ? std::vector<std::string>{} : std::vector<std::string>{b.line};
            for (const auto& row : b.rows)
                for (const auto& cell : row) pieces.push_back(cell);
            for (const std::string& piece : pieces) {
                std::string want = withoutBlanks(piece);
                // An empty cell leaves no trace in the PDF text, so there is nothing to look for.
                if (want.empty()) continue;
                std::size_t found = body.find(want, at);
                ASSERT_NE(found, std::string::npos) << "missing or out of order: " << piece;
                at = found + want.size();
            }
        }
    }

    // Rendered at 72 dpi (one pixel a point), grey: nothing is drawn within
    // `band` points of any edge, nor beside the body left and right.
    void expectNothingAtTheEdges(const fs::path& pdf, int pages) {
        for (int page = 1; page <= pages; ++page) {
            fs::path out = dir / ("page-" + std::to_string(page));
            // -singlefile keeps pdftoppm from adding a page number to the name, so the file is
            // page-N.pgm; -f and -l pick the one page.
            run("pdftoppm -r 72 -gray -f " + std::to_string(page) + " -l " + std::to_string(page) + " -singlefile " +
                quoted(pdf) + " " + quoted(out));
            std::ifstream in(out.string() + ".pgm", std::ios::binary);
            std::string magic;
            int w = 0, h = 0, max = 0;
            in >> magic >> w >> h >> max;
            // Exactly one blank byte stands between the PGM header and the pixels. Left unread, it
            // would shift the whole picture by one pixel.
            in.get();
            ASSERT_EQ(magic, "P5");
            std::vector<unsigned char> px(static_cast<std::size_t>(w) * h);
            in.read(reinterpret_cast<char*>(px.data()), static_cast<std::streamsize>(px.size()));
            ASSERT_EQ(in.gcount(), static_cast<std::streamsize>(px.size()));
            PageGeometry g;
            // At 72 dpi a point is a pixel, so the margin can be used as it is. Two pixels are
            // given away for glyphs that reach slightly past the edge of the body.
            int side = static_cast<int>(g.margin) - 2, band = 20;
            int inked = 0, outside = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    // 0 is black and 255 white; from 160 up a pixel counts as paper, which leaves
                    // out the faint rims of smoothed glyphs.
                    if (px[static_cast<std::size_t>(y) * w + x] >= 160) continue;
                    ++inked;
                    if (x < side || x >= w - side || y < band || y >= h - band) ++outside;
                }
            // Without this a blank page would pass the margin check.
            EXPECT_GT(inked, 1000) << "page " << page << " has text";
            EXPECT_EQ(outside, 0) << "page " << page << ": ink in the margins";
        }
    }
};

// The angle brackets and the ampersand are there on purpose: in the XML of a .docx they have to be
// escaped, and must read back unchanged.
const BookHeader kHeader{"3#楼给水设计 <A&B>", "2026-017", "张工", "李工", "2026-12-16"};

TEST_F(BookExport, WordHoldsHeaderLinesAndTheHouseholdsAsATable) {
    std::string book = residentialBook(3);
    fs::path p = save("1004.docx", bookDocx(kHeader, {{"住宅给水", book}}));
    nlohmann::json d = readDocx(p);

    ASSERT_EQ(d["header"].size(), 2u);
    EXPECT_EQ(d["header"][0], "工程名称：3#楼给水设计 <A&B>　　工程编号：2026-017");
    EXPECT_EQ(d["header"][1], "设计：张工　　校对：李工　　日期：2026-12-16");
    EXPECT_EQ(d["footer"][0], "第 1 页 共 1 页");  // Word's page fields until Word lays it out

    std::vector<std::string> paragraphs;
    std::vector<nlohmann::json> tables;
    // Empty paragraphs are left out here and blank lines from the wanted list below, so spacing
    // does not affect the comparison.
    for (const auto& b : d["body"]) {
        if (b.contains("table")) tables.push_back(b["table"]);
        else if (!b["p"].get<std::string>().empty()) paragraphs.push_back(b["p"]);
    }
    ASSERT_EQ(tables.size(), 1u);
    const auto& t = tables[0];
    ASSERT_EQ(t.size(), 4u);  // header and three households
    EXPECT_EQ(t[0][0], "序号");
    EXPECT_EQ(t[0][1], "用水定额q0(L/(人·d))");
    EXPECT_EQ(t[3][0], "3");
    // The third row has 10 + 2 = 12 households, as residentialBook sets them for a short table.
    EXPECT_EQ(t[3][6], "12");

    // Every other line as a paragraph, in order, spaces kept.
    std::vector<std::string> want;
    for (const BookBlock& b : bookBlocks(book))
        if (!b.isTable() && b.line.find_first_not_of(' ') != std::string::npos) want.push_back(b.line);
    // Compares the whole lists, so a missing, extra or reordered line fails, as does a lost
    // leading space.
    EXPECT_EQ(paragraphs, want);
    EXPECT_EQ(paragraphs.front(), "住宅生活给水设计秒流量计算书");
}

TEST_F(BookExport, WordWithSeveralBooksListsThemAndStartsEachOnANewPage) {
    std::vector<BookSection> sections{{"JL-1 立管", residentialBook(1)}, {"JL-2 立管", residentialBook(2)}};
    fs::path p = save("project.docx", bookDocx({}, sections));
    nlohmann::json d = readDocx(p);
    // An empty header keeps its labels, with nothing after them.
    EXPECT_EQ(d["header"][0], "工程名称：　　工程编号：");
    std::vector<std::string> texts;
    std::vector<std::string> headings;
    for (const auto& b : d["body"]) {
        if (!b.contains("p")) continue;
        texts.push_back(b["p"]);
        // Headings are picked by Word's built-in style, because the contents field collects
        // entries by heading level.
        if (b["style"] == "Heading 1") headings.push_back(b["p"]);
    }
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(texts[0], "目录");
    EXPECT_EQ(texts[1], "1  JL-1 立管");
    EXPECT_EQ(texts[2], "2  JL-2 立管");
    EXPECT_EQ(headings, (std::vector<std::string>{"JL-1 立管", "JL-2 立管"}));
    // A .docx is a zip archive. The field code and the page break do not show in the text that was
    // read, so the XML is searched for them.
    std::string xml = run("unzip -p " + quoted(p) + " word/document.xml");
    EXPECT_NE(xml.find("TOC \\o"), std::string::npos);
    EXPECT_EQ(std::regex_search(xml, std::regex("<w:pageBreakBefore/>")), true);
}

TEST_F(BookExport, PdfOfALongBookHoldsEveryLineOnNumberedPagesInsideTheMargins) {
    std::string book = toolBook(1002, {});
    // Makes sure the book is long enough for the page checks below to mean something.
    ASSERT_GT(lines(book).size(), 60u);
    fs::path p = save("1002.pdf", bookPdf(kHeader, {{"批量速算", book}}));
    int pages = 0;
    std::string body = pdfBody(p, kHeader, &pages);
    EXPECT_GE(pages, 2);
    expectEveryLine(body, book);
    expectNothingAtTheEdges(p, pages);
}

TEST_F(BookExport, PdfOfATableRunningOverPagesRepeatsItsHeaderAndCutsNothing) {
    // 70 rows do not fit on one page, so the table has to be carried over.
    std::string book = residentialBook(70);
    fs::path p = save("1004.pdf", bookPdf(kHeader, {{"住宅给水", book}}));
    int pages = 0;
    std::string body = pdfBody(p, kHeader, &pages);
    EXPECT_GE(pages, 2);
    // The first two header cells run together once the blanks are gone, which makes a mark that a
    // data row does not contain.
    std::string header = withoutBlanks("序号用水定额q0(L/(人·d))");
    std::size_t first = body.find(header);
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(body.find(header, first + 1), std::string::npos) << "the table's header on its next page";
    // The repeated header sits between rows, so look for the cells one by one.
    std::string rest = body;
    std::size_t at = 0;
    for (const BookBlock& b : bookBlocks(book)) {
        if (!b.isTable()) continue;
        // Starts at 1, since row 0 is the header, which was checked above.
        for (std::size_t r = 1; r < b.rows.size(); ++r)
            for (const std::string& cell : b.rows[r]) {
                std::size_t found = rest.find(withoutBlanks(cell), at);
                ASSERT_NE(found, std::string::npos) << "row " << r << " cell " << cell;
                // Goes on from the start of the match and not from its end, so the next cell may
                // be found at the same place, but not before it.
                at = found;
            }
    }
    expectNothingAtTheEdges(p, pages);
}

TEST_F(BookExport, PdfWithSeveralBooksOpensWithContentsThatGiveTheirPages) {
    std::vector<BookSection> sections{{"甲 批量速算", toolBook(1002, {})}, {"乙 住宅给水", residentialBook(2)}};
    fs::path p = save("project.pdf", bookPdf({}, sections));
    // -layout keeps a title and the page number at the far right on one line, which the search
    // below needs.
    std::string text = run("pdftotext -layout -enc UTF-8 " + quoted(p) + " -");
    std::vector<std::string> pages;
    std::size_t start = 0;
    for (std::size_t ff; (ff = text.find('\f', start)) != std::string::npos; start = ff + 1)
        pages.push_back(text.substr(start, ff - start));
    // One page of contents, at least two for the long first book and one for the second.
    ASSERT_GE(pages.size(), 4u);
    EXPECT_NE(pages[0].find("目录"), std::string::npos);
    for (const auto& s : sections) {
        std::smatch m;
        // Matches a line such as "1  title   2" and captures the page number at its end. The title
        // goes into the pattern as it stands, so it must hold no regex characters.
        ASSERT_TRUE(std::regex_search(pages[0], m, std::regex("\\d +" + s.title + " +(\\d+)"))) << pages[0];
        std::size_t page = std::stoul(m[1]);
        ASSERT_LE(page, pages.size());
        std::vector<std::size_t> titled;  // the pages after the contents that show the title
        // Starts after the contents page, which shows the titles too. i + 1 turns the index into a
        // page number counted from 1.
        for (std::size_t i = 1; i < pages.size(); ++i)
            if (withoutBlanks(pages[i]).find(withoutBlanks(s.title)) != std::string::npos) titled.push_back(i + 1);
        // The braces make a list of one element: the title has to stand on the page the contents
        // name and on no other after the contents.
        EXPECT_EQ(titled, std::vector<std::size_t>{page}) << s.title;
    }
}

TEST_F(BookExport, ASaveThatFailsLeavesNeitherHalfAFileNorItsTemporary) {
    fs::path taken = dir / "book.pdf";
    fs::create_directory(taken);  // the name is a folder: the final rename fails
    EXPECT_THROW(saveBookFile(taken, "bytes"), std::runtime_error);
    EXPECT_TRUE(fs::is_directory(taken));
    // The folder in the way is the one entry left, so no temporary file stayed behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    fs::path p = save("again.pdf", "bytes");
    EXPECT_EQ(fs::file_size(p), 5u);
}

TEST_F(BookExport, CommandLineWritesBothDocumentsOfTheBookItPrints) {
    fs::path docx = dir / "1004.docx", pdf = dir / "1004.pdf";
    // Two households are added, the second after changing just the count, so the table checked
    // below has three rows with its header.
    std::string cmd = std::string("'") + AQ_CALC_BIN + "' tool 1004 --data '" + AQ_TEST_DATA_DIR + "'" +
                      " --do 'set S_用水定额_lpd=200' --do 'set S_户均人数=3.5' --do 'set S_户均当量=4'"
                      " --do 'set S_时变化系数kh=2.5' --do 'set S_用水小时_h=24' --do 'set S_相同户数=10' --do add"
                      " --do 'set S_相同户数=20' --do add --do calc"
                      " --book-docx " +
                      quoted(docx) + " --book-pdf " + quoted(pdf) +
                      " --book-header '{\"project\":\"3#楼\",\"number\":\"A-1\",\"date\":\"2026-12-16\"}'";
    nlohmann::json out = nlohmann::json::parse(run(cmd));
    std::string book = out["book"];
    ASSERT_FALSE(book.empty());

    nlohmann::json d = readDocx(docx);
    EXPECT_EQ(d["header"][0], "工程名称：3#楼　　工程编号：A-1");
    // Designer and checker are not given on the command line and come out as empty values, not as
    // an error.
    EXPECT_EQ(d["header"][1], "设计：　　校对：　　日期：2026-12-16");
    int tables = 0;
    for (const auto& b : d["body"])
        if (b.contains("table")) {
            ++tables;
            EXPECT_EQ(b["table"].size(), 3u);
        }
    EXPECT_EQ(tables, 1);
    // The same header, with the two empty names, lets pdfBody cut it off each page of the PDF.
    expectEveryLine(pdfBody(pdf, {"3#楼", "A-1", "", "", "2026-12-16"}), book);
}

TEST_F(BookExport, CommandLineWritesNothingWithoutACalculatedBook) {
    fs::path docx = dir / "x.docx", pdf = dir / "x.pdf";
    // Three ways to fail: no calculation, a header that is JSON but not an object, and a field
    // that is a number instead of text.
    struct Case {
        std::string args, says;
    } cases[] = {
        {"tool 1004", "请先完成计算！"},  // no households: nothing calculated
        {"tool 1001 --book-header '[1]'", "--book-header"},
        {"tool 1001 --book-header '{\"project\":7}'", "project must be text"},
    };
    for (const Case& c : cases) {
        int status = 0;
        std::string cmd = std::string("'") + AQ_CALC_BIN + "' " + c.args + " --data '" + AQ_TEST_DATA_DIR +
                          "' --book-docx " + quoted(docx) + " --book-pdf " + quoted(pdf) + " 2>&1";
        // Taking the status lets the command fail without failing the test; 2>&1 brings its error
        // message into said.
        std::string said = run(cmd, &status);
        EXPECT_NE(status, 0) << c.args;
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
        // Neither document may exist, not even the first of the two, and the shared names make a
        // file left by one case show up in the next.
        EXPECT_FALSE(fs::exists(docx) || fs::exists(pdf)) << c.args;
    }
}

}  // namespace
}  // namespace aq
