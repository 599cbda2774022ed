#pragma once
// Browser mode: the asset map and the bridge over HTTP on 127.0.0.1, for any
// browser on this machine. Every request must carry the per-run secret (as
// the first path segment, or the cookie set by such a request) and name this
// very address as its Host and, when present, its Origin.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/commands.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace aq {

class BrowserServer {
public:
    // post runs a function on the app thread, where commands are invoked.
    using Post = std::function<void(std::function<void()>)>;

    BrowserServer(Commands& commands, Post post, std::string secret = randomSecret());
    ~BrowserServer();
    BrowserServer(const BrowserServer&) = delete;
    BrowserServer& operator=(const BrowserServer&) = delete;

    // Binds 127.0.0.1:port (0 picks a free port) and serves on a thread of its own.
    // Throws std::runtime_error when the port cannot be bound.
    void start(int port);
    void stop();

    int port() const { return port_; }
    const std::string& secret() const { return secret_; }
    // The address to open: http://127.0.0.1:<port>/<secret>/index.html
    std::string pageUrl() const;

    // Pushes an event to every connected page; callable from any thread.
    void pushEvent(const std::string& name, const nlohmann::json& payload);

    static std::string randomSecret();

private:
    struct Client {
        std::deque<std::string> queue;
    };

    bool authorised(const httplib::Request& req, std::string& rest) const;
    void handle(const httplib::Request& req, httplib::Response& res);
    void serveAsset(const std::string& path, httplib::Response& res);
    void serveInvoke(const httplib::Request& req, httplib::Response& res);
    void serveEvents(httplib::Response& res);

    Commands& commands_;
    Post post_;
    std::string secret_;
    int port_ = 0;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::set<std::shared_ptr<Client>> clients_;
    bool stopping_ = false;
};

}  // namespace aq
