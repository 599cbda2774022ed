#pragma once
// The fixed texts both documents print around a book.
#include <string>

#include "book/book.h"
#include "book/book_blocks.h"

namespace aq {

inline constexpr const char* kContentsTitle = "目录";

// Two lines: the project and its number, then who designed, checked and when.
inline std::string headerText(const BookHeader& h) {
    auto f = [](const std::string& s) { return printableLine(s); };
    return "工程名称：" + f(h.project) + "　　工程编号：" + f(h.number) + "\n设计：" + f(h.designer) + "　　校对：" +
           f(h.checker) + "　　日期：" + f(h.date);
}

inline std::string pageNumberText(int page, int pages) {
    return "第 " + std::to_string(page) + " 页 共 " + std::to_string(pages) + " 页";
}

}  // namespace aq
