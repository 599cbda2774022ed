#include "app/book_export.h"

#include <sodium.h>

#include <ctime>

#include "app/commands.h"

namespace aq {

BookFormat bookFormatOf(const std::string& name) {
    if (name == "docx") return BookFormat::docx;
    if (name == "pdf") return BookFormat::pdf;
    throw CommandError("format must be docx or pdf");
}

nlohmann::json bookFileReply(const std::string& title, const std::string& book, const BookHeader& header,
                             BookFormat format) {
    std::vector<BookSection> sections{{title, book}};
    const std::string bytes = format == BookFormat::docx ? bookDocx(header, sections) : bookPdf(header, sections);
    std::string data(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(data.data(), data.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    data.resize(data.size() - 1);  // the terminating zero
    bool docx = format == BookFormat::docx;
    return {
        {"name", title + (docx ? ".docx" : ".pdf")},
        {"mime", docx ? "application/vnd.openxmlformats-officedocument.wordprocessingml.document" : "application/pdf"},
        {"data", data}};
}

std::string localDate(std::int64_t ms) {
    std::time_t t = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
    localtime_r(&t, &tm);
    char out[16];
    std::strftime(out, sizeof out, "%Y-%m-%d", &tm);
    return out;
}

}  // namespace aq
