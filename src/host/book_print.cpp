#include "host/book_print.h"

#include <memory>

#include "book/book_typeset.h"

namespace aq {

namespace {

struct PrintJob {
    BookHeader header;
    std::vector<BookSection> sections;
    std::unique_ptr<BookLayout> layout;
    std::function<void(std::string)> done;
    bool returned = false;  // gtk_print_operation_run came back
    bool doneSeen = false;
    std::string failure;
};

// Once the operation has ended and run has returned, whichever comes last.
void finish(GtkPrintOperation* op, PrintJob* job) {
    g_signal_handlers_disconnect_by_data(op, job);
    g_object_unref(op);
    std::unique_ptr<PrintJob> owned(job);
    owned->done(owned->failure);
}

void beginPrint(GtkPrintOperation* op, GtkPrintContext* context, gpointer data) {
    auto* job = static_cast<PrintJob*>(data);
    PageGeometry page;
    page.width = gtk_print_context_get_width(context);
    page.height = gtk_print_context_get_height(context);
    PangoContext* pango = gtk_print_context_create_pango_context(context);
    job->layout = std::make_unique<BookLayout>(pango, page, job->header, job->sections);
    g_object_unref(pango);
    gtk_print_operation_set_n_pages(op, job->layout->pageCount());
}

void drawPage(GtkPrintOperation*, GtkPrintContext* context, gint index, gpointer data) {
    auto* job = static_cast<PrintJob*>(data);
    job->layout->drawPage(gtk_print_context_get_cairo_context(context), index);
}

void finished(GtkPrintOperation* op, GtkPrintOperationResult result, gpointer data) {
    auto* job = static_cast<PrintJob*>(data);
    job->doneSeen = true;
    if (result == GTK_PRINT_OPERATION_RESULT_ERROR && job->failure.empty()) {
        GError* error = nullptr;
        gtk_print_operation_get_error(op, &error);
        job->failure = std::string("打印失败：") + (error ? error->message : "");
        if (error) g_error_free(error);
    }
    if (job->returned) finish(op, job);
}

}  // namespace

void printBook(GtkWindow* parent, const BookHeader& header, std::vector<BookSection> sections,
               GtkPrintOperationAction action, const std::string& exportTo, std::function<void(std::string)> done) {
    GtkPrintOperation* op = gtk_print_operation_new();
    auto* job = new PrintJob{header, std::move(sections), nullptr, std::move(done), false, false, {}};
    // Whole-page coordinates in points: the layout keeps its own margins.
    gtk_print_operation_set_unit(op, GTK_UNIT_POINTS);
    gtk_print_operation_set_use_full_page(op, TRUE);
    gtk_print_operation_set_allow_async(op, TRUE);
    GtkPageSetup* setup = gtk_page_setup_new();
    GtkPaperSize* a4 = gtk_paper_size_new(GTK_PAPER_NAME_A4);
    gtk_page_setup_set_paper_size(setup, a4);
    gtk_print_operation_set_default_page_setup(op, setup);
    gtk_paper_size_free(a4);
    g_object_unref(setup);
    if (!job->sections.empty()) gtk_print_operation_set_job_name(op, job->sections.front().title.c_str());
    if (!exportTo.empty()) gtk_print_operation_set_export_filename(op, exportTo.c_str());
    g_signal_connect(op, "begin-print", G_CALLBACK(beginPrint), job);
    g_signal_connect(op, "draw-page", G_CALLBACK(drawPage), job);
    g_signal_connect(op, "done", G_CALLBACK(finished), job);
    GError* error = nullptr;
    GtkPrintOperationResult result = gtk_print_operation_run(op, action, parent, &error);
    job->returned = true;
    if (result == GTK_PRINT_OPERATION_RESULT_ERROR && job->failure.empty())
        job->failure = std::string("打印失败：") + (error ? error->message : "");
    if (error) g_error_free(error);
    // An export, or a platform without asynchronous printing, has ended here.
    if (result != GTK_PRINT_OPERATION_RESULT_IN_PROGRESS || job->doneSeen) finish(op, job);
}

}  // namespace aq
