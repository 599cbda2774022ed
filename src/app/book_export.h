#pragma once
// A tool's book as a file for the page to save: the core makes the document,
// the desktop writes it where the user chose, browser mode downloads it.
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "book/book.h"

namespace aq {

enum class BookFormat { docx, pdf };

// "docx" or "pdf"; throws CommandError for anything else.
BookFormat bookFormatOf(const std::string& name);

// {name, mime, data (Base64)}: `title` names the file.
nlohmann::json bookFileReply(const std::string& title, const std::string& book, const BookHeader& header,
                             BookFormat format);

// The local date "YYYY-MM-DD" of a time in milliseconds since 1970.
std::string localDate(std::int64_t ms);

}  // namespace aq
