#pragma once
// Browser mode: the asset map and the bridge over HTTP on 127.0.0.1, for any
// browser on this machine. Every request must carry the per-run secret as the
// first segment of its path and name this very address as its Host and, when
// present, its Origin. The secret lives only in addresses of this origin: no
// cookie carries it (cookies are not bound to a port, so every other server on
// 127.0.0.1 would receive one), and no referrer passes it on.
//
// One thread serves every connection with poll(): an open event stream or a
// slow client costs a buffer, never a thread. A request is judged by its head
// before any of its body is read; heads and bodies are bounded.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/commands.h"

namespace aq {

struct BrowserLimits {
    std::size_t maxBody = 32u << 20;  // a picture of a work order, Base64
    std::size_t maxConnections = 256;
    std::size_t maxStreamBacklog = 4u << 20;       // unread events before a stream is dropped
    std::chrono::milliseconds headTimeout{10000};  // from the first byte of a request to its blank line
    std::chrono::milliseconds idleTimeout{60000};  // a kept-alive connection with no request
    std::chrono::milliseconds bodyTimeout{30000};
    std::chrono::milliseconds writeTimeout{30000};  // no byte taken by the client for this long
    std::chrono::milliseconds keepAlive{15000};     // comment lines on idle event streams
};

class BrowserServer {
public:
    // post runs a function on the app thread, where commands are invoked.
    using Post = std::function<void(std::function<void()>)>;
    // Runs one command for one page (the X-Aqualith-Page header, "" without
    // one), on the app thread.
    using Route = std::function<void(const std::string& page, const std::string& command, const nlohmann::json& args,
                                     Commands::Done done)>;

    BrowserServer(Commands& commands, Post post, std::string secret = randomSecret());
    ~BrowserServer();
    BrowserServer(const BrowserServer&) = delete;
    BrowserServer& operator=(const BrowserServer&) = delete;

    // Replaces the single dispatcher by a router; call before start().
    void setRoute(Route route) { route_ = std::move(route); }
    void setLimits(BrowserLimits limits) { limits_ = limits; }

    // Binds 127.0.0.1:port (0 picks a free port) and serves on a thread of its own.
    // Throws std::runtime_error when the port cannot be bound.
    void start(int port);
    void stop();

    int port() const { return port_; }
    const std::string& secret() const { return secret_; }
    // The address to open: http://127.0.0.1:<port>/<secret>/index.html
    std::string pageUrl() const;

    // Pushes an event to every open event stream; with `page`, the pages
    // other than that one ignore it. Callable from any thread.
    void pushEvent(const std::string& name, const nlohmann::json& payload, const std::string& page = {});

    static std::string randomSecret();

    struct Loop;

private:
    Commands& commands_;
    Post post_;
    Route route_;
    std::string secret_;
    BrowserLimits limits_;
    int port_ = 0;
    std::mutex loopGuard_;  // pushEvent may race stop()
    std::shared_ptr<Loop> loop_;
    std::thread thread_;
};

}  // namespace aq
