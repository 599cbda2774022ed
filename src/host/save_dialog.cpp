#include "host/save_dialog.h"

#include <memory>

namespace aq {

namespace {

struct SaveRequest {
    std::string extension;
    std::function<void(std::string)> chosen;
};

std::string extensionOf(const std::string& name) {
    const auto dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

const char* filterName(const std::string& extension) {
    if (extension == ".pdf") return "PDF";
    if (extension == ".docx") return "Word";
    if (extension == ".json") return "项目文件 (*.json)";
    return nullptr;
}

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

void addFileFilter(GtkFileChooser* chooser, const std::string& extension) {
    const char* name = filterName(extension);
    if (!name) return;
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, name);
    gtk_file_filter_add_pattern(filter, ("*" + extension).c_str());
    gtk_file_chooser_add_filter(chooser, filter);
    if (extension != ".json") return;
    GtkFileFilter* all = gtk_file_filter_new();
    gtk_file_filter_set_name(all, "所有文件");
    gtk_file_filter_add_pattern(all, "*");
    gtk_file_chooser_add_filter(chooser, all);
}

void chooseSavePath(GtkWindow* parent, const std::string& title, const std::string& suggestedName,
                    std::function<void(std::string)> chosen) {
    GtkFileChooserNative* chooser =
        gtk_file_chooser_native_new(title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SAVE, "保存", "取消");
    gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), TRUE);
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), suggestedName.c_str());
    const std::string extension = extensionOf(suggestedName);
    addFileFilter(GTK_FILE_CHOOSER(chooser), extension);
    auto* request = new SaveRequest{extension, std::move(chosen)};
    g_signal_connect(chooser, "response", G_CALLBACK(onSaveResponse), request);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

}  // namespace aq
