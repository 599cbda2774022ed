#pragma once
// A project's cases as one calculation book: each case calculated again from
// its saved form, apart from the tools' own saved forms, then filled.
#include <functional>
#include <string>
#include <vector>

#include "book/book.h"
#include "store/project_store.h"

namespace aq {

struct ToolPages;

// The project's fields as a book prints them in its header.
BookHeader bookHeaderOf(const ProjectInfo& info);

// Calls `done` once, on the app thread: with a section per case, in the
// project's order, or with the user's message naming the case that gave no book.
struct ProjectBook {
    BookHeader header;
    std::vector<BookSection> sections;
    std::string failure;  // empty when every case gave its book
};
void collectProjectBook(ToolPages& pages, const Project& project, std::function<void(ProjectBook)> done);

}  // namespace aq
