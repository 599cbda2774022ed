#pragma once
// Calculation books that leave the program: Word (.docx) and PDF documents
// with the project's header, made from filled books.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace aq {

// Every field may be empty; an empty field prints its label alone.
struct BookHeader {
    std::string project;   // 工程名称
    std::string number;    // 工程编号
    std::string designer;  // 设计
    std::string checker;   // 校对
    std::string date;      // as the user wrote it
};

// One filled book. With more than one section the document opens with a
// table of contents of their titles, and each section starts a new page.
struct BookSection {
    std::string title;
    std::string text;  // the book as the tool filled it, lines split at "\n"
};

// The document's bytes. Throw std::runtime_error (a user-facing text) when
// the document cannot be made.
std::string bookDocx(const BookHeader& header, const std::vector<BookSection>& sections);
std::string bookPdf(const BookHeader& header, const std::vector<BookSection>& sections);

// Writes `bytes` to `path` through a temporary file beside it, so a failed
// save never leaves half a document under the chosen name.
void saveBookFile(const std::filesystem::path& path, std::string_view bytes);

}  // namespace aq
