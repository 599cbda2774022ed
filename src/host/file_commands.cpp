// Files the page saves or opens through the desktop's own file chooser (a
// project moving between machines). Browser mode downloads and uploads instead.
#include <memory>
#include <string>

#include "host/desktop_state.h"

namespace aq {

namespace {

using nlohmann::json;

// Larger files are no export of ours.
constexpr gsize kMaxOpenBytes = 32u << 20;

struct GFree {
    void operator()(void* p) const { g_free(p); }
};
using GText = std::unique_ptr<char, GFree>;

struct Pending {
    GtkFileChooserNative* chooser;
    std::string text;
    Commands::Done done;
};

void addJsonFilter(GtkFileChooser* chooser) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, "项目文件 (*.json)");
    gtk_file_filter_add_pattern(filter, "*.json");
    gtk_file_chooser_add_filter(chooser, filter);
    GtkFileFilter* all = gtk_file_filter_new();
    gtk_file_filter_set_name(all, "所有文件");
    gtk_file_filter_add_pattern(all, "*");
    gtk_file_chooser_add_filter(chooser, all);
}

void onFileSaved(GtkNativeDialog* dialog, gint response, gpointer data) {
    std::unique_ptr<Pending> p(static_cast<Pending*>(data));
    json result{{"saved", false}};
    if (response == GTK_RESPONSE_ACCEPT) {
        GText path(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)));
        GError* error = nullptr;
        if (!path || !g_file_set_contents(path.get(), p->text.data(), static_cast<gssize>(p->text.size()), &error)) {
            std::string why = error ? error->message : "无法取得文件名";
            if (error) g_error_free(error);
            g_object_unref(p->chooser);
            return p->done(CommandReply{false, nullptr, "保存文件失败：" + why});
        }
        result = {{"saved", true}, {"path", path.get()}};
    }
    g_object_unref(p->chooser);
    p->done(CommandReply{true, result, {}});
}

void onFileOpened(GtkNativeDialog* dialog, gint response, gpointer data) {
    std::unique_ptr<Pending> p(static_cast<Pending*>(data));
    json result{{"text", nullptr}};
    if (response == GTK_RESPONSE_ACCEPT) {
        GText path(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)));
        gchar* contents = nullptr;
        gsize length = 0;
        GError* error = nullptr;
        if (!path || !g_file_get_contents(path.get(), &contents, &length, &error)) {
            std::string why = error ? error->message : "无法取得文件名";
            if (error) g_error_free(error);
            g_object_unref(p->chooser);
            return p->done(CommandReply{false, nullptr, "读取文件失败：" + why});
        }
        GText owned(contents);
        if (length > kMaxOpenBytes) {
            g_object_unref(p->chooser);
            return p->done(CommandReply{false, nullptr, "无法导入：文件过大"});
        }
        result = {{"text", std::string(contents, length)}, {"path", path.get()}};
    }
    g_object_unref(p->chooser);
    p->done(CommandReply{true, result, {}});
}

}  // namespace

void registerFileCommands(DesktopHost::State& s) {
    s.commands.addAsync("file.save", [&s](const json& args, Commands::Done done) {
        // Documents travel as Base64, project files as text.
        std::string bytes;
        if (auto text = args.find("text"); text != args.end() && text->is_string()) {
            bytes = text->get<std::string>();
        } else if (auto b64 = args.find("base64"); b64 != args.end() && b64->is_string()) {
            gsize length = 0;
            GText decoded(reinterpret_cast<char*>(g_base64_decode(b64->get<std::string>().c_str(), &length)));
            bytes.assign(decoded.get(), length);
        } else {
            return done(CommandReply{false, nullptr, "text or base64 is required"});
        }
        GtkFileChooserNative* chooser =
            gtk_file_chooser_native_new("保存文件", GTK_WINDOW(s.window), GTK_FILE_CHOOSER_ACTION_SAVE, "保存", "取消");
        gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), TRUE);
        gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), args.value("fileName", "项目.json").c_str());
        const std::string name = args.value("fileName", "项目.json");
        if (name.ends_with(".json")) addJsonFilter(GTK_FILE_CHOOSER(chooser));
        auto* pending = new Pending{chooser, std::move(bytes), std::move(done)};
        g_signal_connect(chooser, "response", G_CALLBACK(onFileSaved), pending);
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
    });
    s.commands.addAsync("file.openText", [&s](const json&, Commands::Done done) {
        GtkFileChooserNative* chooser =
            gtk_file_chooser_native_new("导入项目", GTK_WINDOW(s.window), GTK_FILE_CHOOSER_ACTION_OPEN, "打开", "取消");
        addJsonFilter(GTK_FILE_CHOOSER(chooser));
        auto* pending = new Pending{chooser, {}, std::move(done)};
        g_signal_connect(chooser, "response", G_CALLBACK(onFileOpened), pending);
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
    });
}

}  // namespace aq
