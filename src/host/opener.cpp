// Opening links and folders with the system's handlers (GIO).
#include <gio/gio.h>

#include <filesystem>
#include <memory>

#include "host/desktop_state.h"
#include "host/page_engine.h"
#include "host/permissions.h"

namespace aq {

namespace {

using nlohmann::json;

std::string stringArg(const json& args, const char* key) {
    if (!args.is_object() || !args.contains(key) || !args[key].is_string())
        throw CommandError(std::string(key) + " must be a text");
    return args[key].get<std::string>();
}

struct Launch {
    Commands::Done done;
};

void launched(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Launch> launch(static_cast<Launch*>(data));
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri_finish(result, &error)) {
        launch->done(CommandReply{true, nullptr, {}});
    } else {
        launch->done(CommandReply{false, nullptr, error ? error->message : "cannot open"});
        g_clear_error(&error);
    }
}

void launchUri(const std::string& uri, Commands::Done done) {
    g_app_info_launch_default_for_uri_async(uri.c_str(), userLaunchContext().get(), nullptr, launched,
                                            new Launch{std::move(done)});
}

}  // namespace

void registerOpenerCommands(Commands& c) {
    c.add({
        {"opener.openUrl",
         [](const json& args, Commands::Done done) {
             std::string url = stringArg(args, "url");
             if (!openerUrlAllowed(url)) throw CommandError("opener.openUrl: URL scheme not allowed");
             launchUri(url, std::move(done));
         }},
        {"opener.revealItemInDir",
         [](const json& args, Commands::Done done) {
             std::filesystem::path path = stringArg(args, "path");
             std::error_code ec;
             if (!path.is_absolute() || !std::filesystem::exists(path, ec))
                 throw CommandError("opener.revealItemInDir: no such item");
             GFile* folder = g_file_new_for_path(path.parent_path().c_str());
             char* uri = g_file_get_uri(folder);
             std::string text = uri;
             g_free(uri);
             g_object_unref(folder);
             launchUri(text, std::move(done));
         }},
    });
}

}  // namespace aq
