// The desktop's book dialogs. GTK's print operation drawing a book, exported
// to PDF (the print dialog's "print to file") and read back with pdftotext;
// the save dialog answered as a user would. Needs a display: Xvfb.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>

#include "host/book_print.h"
#include "host/save_dialog.h"

namespace aq {
namespace {

// Runs the desktop's real GTK print and save code and checks what comes out. printBook and
// chooseSavePath both answer through a callback, so a test keeps the answer in an optional and
// turns the main loop by hand until it is set or the turns run out. Printed books are exported as
// PDF and read back as text, while the save dialog is found among the open windows, filled in and
// answered with a response code. main has to initialise GTK before the tests run.
std::string pdfText(const std::filesystem::path& pdf) {
    std::string out;
    FILE* p = ::popen(("pdftotext -raw -enc UTF-8 '" + pdf.string() + "' -").c_str(), "r");
    if (!p) return out;
    std::array<char, 4096> buf{};
    while (std::size_t n = std::fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
    ::pclose(p);
    return out;
}

TEST(BookPrint, PrintedPagesCarryTheHeaderEveryLineAndTheirNumbers) {
    std::string text = "给水计算书\n\n序号  管段  流量\n";
    for (int i = 1; i <= 80; ++i)
        text += std::to_string(i) + "  JL-" + std::to_string(i) + "  " + std::to_string(i * 0.25) + "\n";
    text += "qg = 0.2 × U × Ng\n   = 1.25 L/s\n";
    std::filesystem::path out =
        std::filesystem::temp_directory_path() / ("aq-print-" + std::to_string(::getpid()) + ".pdf");
    // Unset means the callback has not run yet; an empty string means the printing succeeded. The
    // loop below needs that difference to know when to stop.
    std::optional<std::string> failure;
    printBook(nullptr, BookHeader{"3#楼", "A-7", "张工", "李工", "2026-12-16"}, {{"给水", text}},
              GTK_PRINT_OPERATION_ACTION_EXPORT, out.string(), [&](std::string f) { failure = f; });
    // The iteration does not block, so an idle turn sleeps a millisecond. 20000 idle turns give up
    // after some 20 seconds instead of hanging.
    for (int i = 0; i < 20000 && !failure; ++i)
        if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(*failure, "");
    std::string pdf = pdfText(out);
    std::filesystem::remove(out);
    // pdftotext ends each page with a form feed, so their count is the page count, which the "共 N
    // 页" check below relies on.
    auto pages = std::count(pdf.begin(), pdf.end(), '\f');
    EXPECT_GE(pages, 2);
    EXPECT_NE(pdf.find("工程名称：3#楼 工程编号：A-7"), std::string::npos) << pdf.substr(0, 300);
    EXPECT_NE(pdf.find("第 1 页 共 " + std::to_string(pages) + " 页"), std::string::npos);
    // -raw leaves one blank between columns where the book had two. The word boundary and the
    // trailing blank keep row 1 from matching inside "11 JL-11 ".
    for (int i = 1; i <= 80; ++i)
        EXPECT_TRUE(std::regex_search(pdf, std::regex("\\b" + std::to_string(i) + " JL-" + std::to_string(i) + " ")))
            << "row " << i;
    EXPECT_NE(pdf.find("= 1.25 L/s"), std::string::npos);
}

TEST(BookPrint, AFileThatCannotBeWrittenIsReportedNotIgnored) {
    std::optional<std::string> failure;
    printBook(nullptr, BookHeader{}, {{"给水", "一行"}}, GTK_PRINT_OPERATION_ACTION_EXPORT,
              "/nonexistent-folder/book.pdf", [&](std::string f) { failure = f; });
    for (int i = 0; i < 20000 && !failure; ++i)
        if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
    ASSERT_TRUE(failure.has_value());
    // rfind from position 0 tests the prefix alone; the reason that follows it is left open.
    EXPECT_EQ(failure->rfind("打印失败：", 0), 0u) << *failure;
}

// Turns the main loop until a visible file chooser is among the toplevels, and gives nullptr when
// the turns run out. The dialog stays GTK's own; g_list_free releases just the list.
GtkWidget* openFileChooser() {
    for (int i = 0; i < 20000; ++i) {
        GList* all = gtk_window_list_toplevels();
        GtkWidget* found = nullptr;
        for (GList* l = all; l; l = l->next)
            if (GTK_IS_FILE_CHOOSER_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data)))
                found = GTK_WIDGET(l->data);
        g_list_free(all);
        if (found) return found;
        if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
    }
    return nullptr;
}

TEST(SaveDialog, TheChosenPathGetsTheDocumentsExtensionAndCancelGivesNone) {
    std::filesystem::path folder = std::filesystem::temp_directory_path() / ("aq-save-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    struct Case {
        const char* suggested;
        const char* typed;  // nullptr: cancel
        std::string expected;
    } cases[] = {
        {"生活给水管水力详算.pdf", "3#楼给水", (folder / "3#楼给水.pdf").string()},
        {"生活给水管水力详算.pdf", "book.pdf", (folder / "book.pdf").string()},
        {"生活给水管水力详算.pdf", nullptr, ""},
        {"3#楼计算书.docx", "3#楼", (folder / "3#楼.docx").string()},
        // Project files go through the same dialog.
        {"3#楼.json", "住宅楼", (folder / "住宅楼.json").string()},
    };
    for (const Case& c : cases) {
        std::optional<std::string> chosen;
        chooseSavePath(nullptr, "保存文件", c.suggested, [&](std::string p) { chosen = p; });
        GtkWidget* dialog = openFileChooser();
        ASSERT_NE(dialog, nullptr);
        gchar* suggested = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(dialog));
        EXPECT_STREQ(suggested, c.suggested);
        g_free(suggested);
        if (c.typed) {
            gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), folder.c_str());
            gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), c.typed);
            // The chooser loads its folder asynchronously, so the loop gets 200 turns before the
            // answer; accepting at once could still see the old folder.
            for (int i = 0; i < 200; ++i)
                if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
            gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
        } else {
            gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
        }
        for (int i = 0; i < 20000 && !chosen; ++i)
            if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
        ASSERT_TRUE(chosen.has_value()) << (c.typed ? c.typed : "cancel");
        // A typed name without an extension takes the suggested one, "3#楼给水" giving "3#楼给水.pdf";
        // "book.pdf" is not given a second one, and cancel gives an empty path.
        EXPECT_EQ(*chosen, c.expected);
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace aq

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
