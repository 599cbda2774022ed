#include "host/save_dialog.h"

#include <memory>

namespace aq {

namespace {

struct SaveRequest {
    std::string extension;
    std::function<void(std::string)> chosen;
};

void onSaveResponse(GtkNativeDialog* dialog, gint response, gpointer data) {
    std::unique_ptr<SaveRequest> pending(static_cast<SaveRequest*>(data));
    std::string path;
    if (response == GTK_RESPONSE_ACCEPT) {
        gchar* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
        if (file) path = file;
        g_free(file);
    }
    g_object_unref(dialog);
    if (!path.empty() && !path.ends_with(pending->extension)) path += pending->extension;
    pending->chosen(path);
}

}  // namespace

void chooseSavePath(GtkWindow* parent, const std::string& suggestedName, const std::string& extension,
                    std::function<void(std::string)> chosen) {
    GtkFileChooserNative* chooser =
        gtk_file_chooser_native_new("保存计算书", parent, GTK_FILE_CHOOSER_ACTION_SAVE, "保存", "取消");
    gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), TRUE);
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), suggestedName.c_str());
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, extension == ".pdf" ? "PDF" : "Word");
    gtk_file_filter_add_pattern(filter, ("*" + extension).c_str());
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);
    auto* request = new SaveRequest{extension, std::move(chosen)};
    g_signal_connect(chooser, "response", G_CALLBACK(onSaveResponse), request);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

}  // namespace aq
