// The desktop's book actions: a save dialog for the document the core made,
// and GTK's print dialog.
#include <sodium.h>

#include <string>

#include "book/book.h"
#include "host/book_print.h"
#include "host/desktop_state.h"
#include "host/save_dialog.h"

namespace aq {

namespace {

using nlohmann::json;

std::string decodeBase64(const std::string& data) {
    std::string bytes(data.size(), '\0');
    std::size_t n = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), data.data(), data.size(),
                          nullptr, &n, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
        throw CommandError("book file is not Base64");
    bytes.resize(n);
    return bytes;
}

}  // namespace

void registerBookCommands(DesktopHost::State& s) {
    s.commands.add({
        {"book.save",
         [&s](const json& args, Commands::Done done) {
             json file = s.commands.invokeNow("tool.bookFile", args)["file"];
             if (file.is_null()) {
                 done(CommandReply{true, json{{"saved", nullptr}}, {}});
                 return;
             }
             std::string name = file["name"];
             std::string bytes = decodeBase64(file["data"]);
             chooseSavePath(GTK_WINDOW(s.window), "保存计算书", name,
                            [bytes = std::move(bytes), done = std::move(done)](const std::string& path) {
                                if (path.empty()) return done(CommandReply{true, json{{"saved", nullptr}}, {}});
                                try {
                                    saveBookFile(path, bytes);
                                    done(CommandReply{true, json{{"saved", path}}, {}});
                                } catch (const std::exception& e) {
                                    done(CommandReply{false, nullptr, e.what()});
                                }
                            });
         }},
        {"book.print",
         [&s](const json& args, Commands::Done done) {
             json book = s.commands.invokeNow("tool.bookSource", args)["book"];
             if (book.is_null()) {
                 done(CommandReply{true, json{{"printed", false}}, {}});
                 return;
             }
             const json& h = book["header"];
             BookHeader header{h["project"], h["number"], h["designer"], h["checker"], h["date"]};
             printBook(GTK_WINDOW(s.window), header, {{book["title"], book["text"]}},
                       GTK_PRINT_OPERATION_ACTION_PRINT_DIALOG, "",
                       [done = std::move(done)](const std::string& failure) {
                           if (failure.empty()) done(CommandReply{true, json{{"printed", true}}, {}});
                           else done(CommandReply{false, nullptr, failure});
                       });
         }},
    });
}

}  // namespace aq
