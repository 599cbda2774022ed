// PDF through cairo's PDF surface, typeset by BookLayout.
#include <memory>
#include <stdexcept>
#include <string>

#include <cairo-pdf.h>
#include <pango/pangocairo.h>

#include "book/book.h"
#include "book/book_typeset.h"

// fontconfig, cairo and pango keep their font caches until the process
// ends; under LeakSanitizer every program that typesets would fail on them.
// Leaks of anything else are still reported.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libcairo.so\nleak:libpango\nleak:libharfbuzz.so\nleak:libfreetype.so\n";
}
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }

namespace aq {

namespace {

// cairo calls this whenever it has output ready, both while pages are drawn and when the surface
// is finished.
cairo_status_t append(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

struct SurfaceFree {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct CairoFree {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};
struct ObjectUnref {
    void operator()(void* o) const { g_object_unref(o); }
};

}  // namespace

std::string bookPdf(const BookHeader& header, const std::vector<BookSection>& sections) {
    // Declared before the surface, which holds its address and may still write to it while being
    // destroyed.
    std::string out;
    PageGeometry page;
    std::unique_ptr<cairo_surface_t, SurfaceFree> surface(
        cairo_pdf_surface_create_for_stream(append, &out, page.width, page.height));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) throw std::runtime_error("无法生成PDF文件");
    if (!sections.empty())
        cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, sections.front().title.c_str());
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR, "Aqualith");
    {
        // This scope releases the layout, the Pango context and the cairo context before the
        // surface is finished.
        std::unique_ptr<cairo_t, CairoFree> cr(cairo_create(surface.get()));
        std::unique_ptr<PangoContext, ObjectUnref> context(pango_cairo_create_context(cr.get()));
        BookLayout layout(context.get(), page, header, sections);
        for (int i = 0; i < layout.pageCount(); ++i) {
            layout.drawPage(cr.get(), i);
            // Ends the current page; without it the pages would be painted over one another.
            cairo_show_page(cr.get());
        }
        // A cairo context keeps its first error and ignores later drawing, so one check after the
        // loop covers every page.
        if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) throw std::runtime_error("无法生成PDF文件");
    }
    // Finishing writes the rest of the PDF, so out is complete only after this, and an error in
    // that last output shows up only in the status checked next.
    cairo_surface_finish(surface.get());
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) throw std::runtime_error("无法生成PDF文件");
    return out;
}

}  // namespace aq
