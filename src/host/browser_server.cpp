#include "host/browser_server.h"

#include <httplib.h>
#include <sodium.h>

#include <chrono>

#include "host/assets.h"

namespace aq {

namespace {

constexpr std::string_view kCookie = "aq_key";

bool sameSecret(std::string_view a, const std::string& secret) {
    return a.size() == secret.size() && sodium_memcmp(a.data(), secret.data(), secret.size()) == 0;
}

std::string cookieValue(const std::string& header, std::string_view name) {
    size_t pos = 0;
    while (pos < header.size()) {
        size_t end = header.find(';', pos);
        if (end == std::string::npos) end = header.size();
        std::string_view part = std::string_view(header).substr(pos, end - pos);
        while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
        if (part.size() > name.size() && part.starts_with(name) && part[name.size()] == '=')
            return std::string(part.substr(name.size() + 1));
        pos = end + 1;
    }
    return {};
}

void refuse(httplib::Response& res, int status, const char* text) {
    res.status = status;
    res.set_content(text, "text/plain; charset=utf-8");
}

std::string eventText(const std::string& name, const nlohmann::json& payload) {
    nlohmann::json msg = {{"name", name}, {"payload", payload}};
    return "data: " + msg.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n\n";
}

}  // namespace

BrowserServer::BrowserServer(Commands& commands, Post post, std::string secret)
    : commands_(commands), post_(std::move(post)), secret_(std::move(secret)) {}

BrowserServer::~BrowserServer() { stop(); }

std::string BrowserServer::randomSecret() {
    if (sodium_init() < 0) throw std::runtime_error("libsodium unavailable");
    unsigned char bytes[16];
    randombytes_buf(bytes, sizeof bytes);
    char hex[sizeof bytes * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
    return hex;
}

std::string BrowserServer::pageUrl() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/" + secret_ + "/index.html";
}

void BrowserServer::start(int port) {
    server_ = std::make_unique<httplib::Server>();
    auto handler = [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); };
    server_->Get(".*", handler);
    server_->Post(".*", handler);
    if (port == 0) {
        port_ = server_->bind_to_any_port("127.0.0.1");
        if (port_ < 0) throw std::runtime_error("cannot bind 127.0.0.1");
    } else {
        if (!server_->bind_to_port("127.0.0.1", port))
            throw std::runtime_error("cannot bind 127.0.0.1:" + std::to_string(port));
        port_ = port;
    }
    thread_ = std::thread([this] { server_->listen_after_bind(); });
}

void BrowserServer::stop() {
    if (!server_) return;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    server_->stop();
    if (thread_.joinable()) thread_.join();
    server_.reset();
}

void BrowserServer::pushEvent(const std::string& name, const nlohmann::json& payload) {
    std::string text = eventText(name, payload);
    {
        std::lock_guard lock(mutex_);
        for (auto& c : clients_) c->queue.push_back(text);
    }
    wake_.notify_all();
}

bool BrowserServer::authorised(const httplib::Request& req, std::string& rest) const {
    const std::string self = "127.0.0.1:" + std::to_string(port_);
    // A foreign Host is how a rebound DNS name reaches a loopback port.
    if (req.get_header_value("Host") != self) return false;
    if (req.has_header("Origin") && req.get_header_value("Origin") != "http://" + self) return false;

    std::string_view path = req.path;
    if (path.size() > secret_.size() + 1 && path[0] == '/') {
        std::string_view first = path.substr(1, secret_.size());
        if (path[secret_.size() + 1] == '/' && sameSecret(first, secret_)) {
            rest = std::string(path.substr(secret_.size() + 1));
            return true;
        }
    }
    if (sameSecret(cookieValue(req.get_header_value("Cookie"), kCookie), secret_)) {
        rest = std::string(path);
        return true;
    }
    return false;
}

void BrowserServer::handle(const httplib::Request& req, httplib::Response& res) {
    // The address carries the secret: never hand it to another site as a referrer.
    res.set_header("Referrer-Policy", "no-referrer");
    res.set_header("Cache-Control", "no-store");
    res.set_header("X-Content-Type-Options", "nosniff");
    std::string rest;
    if (!authorised(req, rest)) return refuse(res, 403, "forbidden");
    // Lets pages that name assets from the root ("/static/...") load them too.
    res.set_header("Set-Cookie", std::string(kCookie) + "=" + secret_ + "; Path=/; HttpOnly; SameSite=Strict");

    if (rest == "/__bridge/invoke") {
        if (req.method != "POST") return refuse(res, 405, "method not allowed");
        return serveInvoke(req, res);
    }
    if (rest == "/__bridge/events") {
        if (req.method != "GET") return refuse(res, 405, "method not allowed");
        return serveEvents(res);
    }
    if (req.method != "GET") return refuse(res, 405, "method not allowed");
    serveAsset(rest, res);
}

void BrowserServer::serveAsset(const std::string& path, httplib::Response& res) {
    std::string assetPath = assetPathOf(path);
    auto body = assetPath.empty() ? std::nullopt : loadAsset(assetPath);
    if (!body) return refuse(res, 404, "not found");
    res.set_content(std::move(*body), std::string(contentTypeFor(assetPath)).c_str());
}

void BrowserServer::serveInvoke(const httplib::Request& req, httplib::Response& res) {
    nlohmann::json call = nlohmann::json::parse(req.body, nullptr, false);
    if (!call.is_object() || !call.contains("command") || !call["command"].is_string())
        return refuse(res, 400, "bad request");
    std::string command = call["command"].get<std::string>();
    nlohmann::json args = call.contains("args") ? call["args"] : nlohmann::json::object();

    struct Pending {
        std::optional<CommandReply> reply;
    };
    auto pending = std::make_shared<Pending>();
    post_([this, pending, command, args] {
        commands_.invoke(command, args, [this, pending](CommandReply r) {
            {
                std::lock_guard lock(mutex_);
                pending->reply = std::move(r);
            }
            wake_.notify_all();
        });
    });
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [&] { return pending->reply.has_value() || stopping_; });
    if (!pending->reply) return refuse(res, 503, "stopping");
    nlohmann::json out = pending->reply->ok ? nlohmann::json{{"ok", true}, {"result", pending->reply->result}}
                                            : nlohmann::json{{"ok", false}, {"error", pending->reply->error}};
    lock.unlock();
    res.set_content(out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), "application/json");
}

void BrowserServer::serveEvents(httplib::Response& res) {
    auto client = std::make_shared<Client>();
    {
        std::lock_guard lock(mutex_);
        clients_.insert(client);
    }
    res.set_chunked_content_provider(
        "text/event-stream",
        [this, client](size_t offset, httplib::DataSink& sink) {
            if (offset == 0) {
                static constexpr std::string_view hello = ": open\n\n";
                return sink.write(hello.data(), hello.size());
            }
            std::deque<std::string> out;
            {
                std::unique_lock lock(mutex_);
                wake_.wait_for(lock, std::chrono::seconds(10), [&] { return !client->queue.empty() || stopping_; });
                if (stopping_) return false;
                out.swap(client->queue);
            }
            // A comment line keeps the stream alive and finds a closed peer.
            if (out.empty()) out.push_back(": keep-alive\n\n");
            for (auto& text : out)
                if (!sink.write(text.data(), text.size())) return false;
            return true;
        },
        [this, client](bool) {
            std::lock_guard lock(mutex_);
            clients_.erase(client);
        });
}

}  // namespace aq
