// Files the page saves or opens through the desktop's own file chooser (a
// project moving between machines, a project's book). Browser mode downloads
// and uploads instead.
#include <memory>
#include <string>

#include "book/book.h"
#include "host/desktop_state.h"
#include "host/save_dialog.h"

namespace aq {

namespace {

using nlohmann::json;

// Larger files are no export of ours.
constexpr gsize kMaxOpenBytes = 32u << 20;

struct GFree {
    void operator()(void* p) const { g_free(p); }
};
using GText = std::unique_ptr<char, GFree>;

struct PendingOpen {
    GtkFileChooserNative* chooser;
    Commands::Done done;
};

void onFileOpened(GtkNativeDialog* dialog, gint response, gpointer data) {
    std::unique_ptr<PendingOpen> p(static_cast<PendingOpen*>(data));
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
    s.commands.add({
        {"file.save",
         [&s](const json& args, Commands::Done done) {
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
             chooseSavePath(GTK_WINDOW(s.window), "保存文件", args.value("fileName", "项目.json"),
                            [bytes = std::move(bytes), done = std::move(done)](const std::string& path) {
                                if (path.empty()) return done(CommandReply{true, json{{"saved", false}}, {}});
                                try {
                                    saveBookFile(path, bytes);
                                    done(CommandReply{true, json{{"saved", true}, {"path", path}}, {}});
                                } catch (const std::exception& e) {
                                    done(CommandReply{false, nullptr, e.what()});
                                }
                            });
         }},
        {"file.openText",
         [&s](const json&, Commands::Done done) {
             GtkFileChooserNative* chooser = gtk_file_chooser_native_new("导入项目", GTK_WINDOW(s.window),
                                                                         GTK_FILE_CHOOSER_ACTION_OPEN, "打开", "取消");
             addFileFilter(GTK_FILE_CHOOSER(chooser), ".json");
             auto* pending = new PendingOpen{chooser, std::move(done)};
             g_signal_connect(chooser, "response", G_CALLBACK(onFileOpened), pending);
             gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
         }},
    });
}

}  // namespace aq
