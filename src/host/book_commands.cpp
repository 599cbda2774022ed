// The desktop's book actions: a save dialog for the document the core made,
// and GTK's print dialog.
#include <sodium.h>

#include <string>

#include "book/book.h"
#include "host/book_print.h"
#include "host/desktop_state.h"

namespace aq {

namespace {

using nlohmann::json;

struct PendingSave {
    std::string bytes;
    std::string extension;  // ".pdf" or ".docx"
    Commands::Done done;
};

std::string decodeBase64(const std::string& data) {
    std::string bytes(data.size(), '\0');
    std::size_t n = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), data.data(), data.size(), nullptr,
                          &n, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
        throw CommandError("book file is not Base64");
    bytes.resize(n);
    return bytes;
}

void onSaveResponse(GtkNativeDialog* dialog, gint response, gpointer data) {
    std::unique_ptr<PendingSave> pending(static_cast<PendingSave*>(data));
    std::string path;
    if (response == GTK_RESPONSE_ACCEPT) {
        gchar* chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
        if (chosen) path = chosen;
        g_free(chosen);
    }
    g_object_unref(dialog);
    if (path.empty()) {
        pending->done(CommandReply{true, json{{"saved", nullptr}}, {}});
        return;
    }
    if (!path.ends_with(pending->extension)) path += pending->extension;
    try {
        saveBookFile(path, pending->bytes);
        pending->done(CommandReply{true, json{{"saved", path}}, {}});
    } catch (const std::exception& e) {
        pending->done(CommandReply{false, nullptr, e.what()});
    }
}

}  // namespace

void registerBookCommands(DesktopHost::State& s) {
    s.commands.addAsync("book.save", [&s](const json& args, Commands::Done done) {
        json file = s.commands.invokeNow("tool.bookFile", args)["file"];
        if (file.is_null()) {
            done(CommandReply{true, json{{"saved", nullptr}}, {}});
            return;
        }
        std::string name = file["name"];
        auto* pending = new PendingSave{decodeBase64(file["data"]), name.substr(name.rfind('.')), std::move(done)};
        GtkFileChooserNative* chooser = gtk_file_chooser_native_new("保存计算书", GTK_WINDOW(s.window),
                                                                    GTK_FILE_CHOOSER_ACTION_SAVE, "保存", "取消");
        gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), TRUE);
        gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), name.c_str());
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, pending->extension == ".pdf" ? "PDF" : "Word");
        gtk_file_filter_add_pattern(filter, ("*" + pending->extension).c_str());
        gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);
        g_signal_connect(chooser, "response", G_CALLBACK(onSaveResponse), pending);
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
    });
    s.commands.addAsync("book.print", [&s](const json& args, Commands::Done done) {
        json book = s.commands.invokeNow("tool.bookSource", args)["book"];
        if (book.is_null()) {
            done(CommandReply{true, json{{"printed", false}}, {}});
            return;
        }
        const json& h = book["header"];
        BookHeader header{h["project"], h["number"], h["designer"], h["checker"], h["date"]};
        printBook(GTK_WINDOW(s.window), header, {{book["title"], book["text"]}}, GTK_PRINT_OPERATION_ACTION_PRINT_DIALOG, "",
                  [done = std::move(done)](const std::string& failure) {
                      if (failure.empty()) done(CommandReply{true, json{{"printed", true}}, {}});
                      else done(CommandReply{false, nullptr, failure});
                  });
    });
}

}  // namespace aq
