#pragma once
// Printing a book through GTK's print operation, drawn by the same layout as
// its PDF.
#include <functional>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "book/book.h"

namespace aq {

// Runs without blocking; `done` gets "" once printed, cancelled or exported,
// else the failure's text. `exportTo` with GTK_PRINT_OPERATION_ACTION_EXPORT
// writes the printed pages as a PDF file instead.
void printBook(GtkWindow* parent, const BookHeader& header, std::vector<BookSection> sections,
               GtkPrintOperationAction action, const std::string& exportTo, std::function<void(std::string)> done);

}  // namespace aq
