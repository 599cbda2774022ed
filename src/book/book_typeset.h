#pragma once
// Books laid out in pages with pango and drawn with cairo: the PDF writer and
// the desktop's print both draw from one layout, so print and PDF agree.
#include <memory>
#include <vector>

#include <cairo.h>
#include <pango/pango.h>

#include "book/book.h"

namespace aq {

// In points. The body is inset by `margin`; header and page number sit in
// the top and bottom margins, never closer than `margin / 2` to the edge.
struct PageGeometry {
    double width = 595.28;  // A4
    double height = 841.89;
    double margin = 56.7;  // 20 mm
};

class BookLayout {
public:
    // `context` measures the text; take it from the cairo context drawn on.
    BookLayout(PangoContext* context, const PageGeometry& page, const BookHeader& header,
               const std::vector<BookSection>& sections);
    ~BookLayout();
    BookLayout(const BookLayout&) = delete;
    BookLayout& operator=(const BookLayout&) = delete;

    int pageCount() const;
    // Draws page `index` (from 0) at the context's origin, in points.
    void drawPage(cairo_t* cr, int index) const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace aq
