#include "host/browser_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sodium.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <stdexcept>

#include "host/assets.h"
#include "host/http_head.h"

namespace aq {

using Clock = std::chrono::steady_clock;
using nlohmann::json;

namespace {

bool sameSecret(std::string_view a, const std::string& secret) {
    return a.size() == secret.size() && sodium_memcmp(a.data(), secret.data(), secret.size()) == 0;
}

std::string eventText(const std::string& name, const json& payload, const std::string& page) {
    json msg = {{"name", name}, {"payload", payload}};
    if (!page.empty()) msg["page"] = page;
    return "data: " + msg.dump(-1, ' ', false, json::error_handler_t::replace) + "\n\n";
}

const char* reasonOf(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 400:
            return "Bad Request";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 411:
            return "Length Required";
        case 413:
            return "Payload Too Large";
        case 431:
            return "Request Header Fields Too Large";
        case 501:
            return "Not Implemented";
        case 503:
            return "Service Unavailable";
        default:
            return "Error";
    }
}

// Headers every answer carries. The address holds the secret: no referrer
// may take it to another server.
constexpr std::string_view kCommonHeaders =
    "Referrer-Policy: no-referrer\r\nCache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\n";

std::string response(int status, std::string_view type, std::string_view body, bool close, bool headOnly = false) {
    std::string out = "HTTP/1.1 " + std::to_string(status) + " " + reasonOf(status) + "\r\n";
    out += kCommonHeaders;
    out += "Content-Type: ";
    out += type;
    out += "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    out += close ? "Connection: close\r\n\r\n" : "Connection: keep-alive\r\n\r\n";
    if (!headOnly) out += body;
    return out;
}

bool validPageId(std::string_view id) {
    return !id.empty() && id.size() <= 64 && std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

struct BrowserServer::Loop {
    using Dispatch = std::function<void(std::uint64_t conn, std::string page, std::string command, json args)>;

    BrowserLimits limits;
    std::string secret;
    int port = 0;
    int listenFd = -1;
    int wakeFd = -1;
    Dispatch dispatch;

    std::mutex mutex;  // guards the three below
    bool stopping = false;
    std::vector<std::pair<std::uint64_t, std::string>> replies;
    std::vector<std::string> events;

    enum class State { Head, Body, Waiting, Writing, Stream, Draining };
    struct Conn {
        int fd = -1;
        State state = State::Head;
        std::string in, out;
        std::size_t outPos = 0;
        bool closeAfter = false;
        std::size_t bodyLength = 0;
        std::string page;
        Clock::time_point started, lastProgress, nextKeepAlive;
    };
    std::map<std::uint64_t, Conn> conns;
    std::uint64_t nextId = 1;

    ~Loop() {
        for (auto& [id, c] : conns) closeFd(c.fd);
        closeFd(listenFd);
        closeFd(wakeFd);
    }

    void wake() {
        std::uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(wakeFd, &one, sizeof one);
    }

    void reply(std::uint64_t conn, std::string body) {
        {
            std::lock_guard lock(mutex);
            replies.emplace_back(conn, std::move(body));
        }
        wake();
    }

    void run();
    void accept();
    void takeQueued();
    bool readFrom(Conn& c);
    bool writeTo(Conn& c);
    bool advance(std::uint64_t id, Conn& c);
    void onHead(Conn& c, const RequestHead& head);
    void respond(Conn& c, std::string bytes, bool close);
    bool authorised(const RequestHead& head, std::string& rest) const;
    Clock::time_point deadline(const Conn& c) const;
};

bool BrowserServer::Loop::authorised(const RequestHead& head, std::string& rest) const {
    const std::string self = "127.0.0.1:" + std::to_string(port);
    // A foreign Host is how a rebound DNS name reaches a loopback port.
    if (head.count("Host") != 1 || head.header("Host") != self) return false;
    if (auto origin = head.header("Origin"); origin && (head.count("Origin") != 1 || *origin != "http://" + self))
        return false;
    std::string_view path = head.target;
    path = path.substr(0, path.find('?'));
    if (path.size() > secret.size() + 1 && path[0] == '/' && path[secret.size() + 1] == '/' &&
        sameSecret(path.substr(1, secret.size()), secret)) {
        rest = std::string(path.substr(secret.size() + 1));
        return true;
    }
    return false;
}

void BrowserServer::Loop::respond(Conn& c, std::string bytes, bool close) {
    c.out += bytes;
    c.closeAfter = c.closeAfter || close;
    c.state = State::Writing;
    c.lastProgress = Clock::now();
}

void BrowserServer::Loop::onHead(Conn& c, const RequestHead& head) {
    auto length = contentLength(head);
    const bool chunked = head.header("Transfer-Encoding").has_value();
    auto connection = head.header("Connection");
    bool close = head.minor == 0 || (connection && (*connection == "close" || *connection == "Close"));
    // A body this side will not read would be taken for the next request.
    if (chunked || (length && *length != 0)) close = true;
    const std::string textType = "text/plain; charset=utf-8";

    std::string rest;
    if (!authorised(head, rest)) return respond(c, response(403, textType, "forbidden", true), true);
    if (length && *length < 0) return respond(c, response(400, textType, "bad request", true), true);

    if (rest == "/__bridge/invoke") {
        if (head.method != "POST") return respond(c, response(405, textType, "method not allowed", close), close);
        if (chunked) return respond(c, response(411, textType, "length required", true), true);
        if (!length) return respond(c, response(411, textType, "length required", true), true);
        if (static_cast<unsigned long long>(*length) > limits.maxBody)
            return respond(c, response(413, textType, "too large", true), true);
        std::string page;
        if (auto p = head.header("X-Aqualith-Page")) {
            if (!validPageId(*p)) return respond(c, response(400, textType, "bad request", true), true);
            page = std::string(*p);
        }
        c.closeAfter = head.minor == 0 || (connection && (*connection == "close" || *connection == "Close"));
        c.bodyLength = static_cast<std::size_t>(*length);
        c.page = std::move(page);
        c.state = State::Body;
        c.started = Clock::now();
        return;
    }
    if (rest == "/__bridge/events") {
        if (head.method != "GET") return respond(c, response(405, textType, "method not allowed", close), close);
        c.out += "HTTP/1.1 200 OK\r\n";
        c.out += kCommonHeaders;
        c.out += "Content-Type: text/event-stream\r\nConnection: close\r\n\r\nretry: 1000\n: open\n\n";
        c.state = State::Stream;
        c.lastProgress = Clock::now();
        c.nextKeepAlive = c.lastProgress + limits.keepAlive;
        return;
    }
    if (head.method != "GET" && head.method != "HEAD")
        return respond(c, response(405, textType, "method not allowed", close), close);
    const bool headOnly = head.method == "HEAD";
    std::string assetPath = assetPathOf(rest);
    auto body = assetPath.empty() ? std::nullopt : loadAsset(assetPath);
    if (!body) return respond(c, response(404, textType, "not found", close, headOnly), close);
    respond(c, response(200, contentTypeFor(assetPath), *body, close, headOnly), close);
}

bool BrowserServer::Loop::advance(std::uint64_t id, Conn& c) {
    while (true) {
        switch (c.state) {
            case State::Head: {
                const std::size_t len = requestHeadLength(c.in);
                if (len == 0 || len > kMaxRequestHead) {
                    if (c.in.size() > kMaxRequestHead || len > kMaxRequestHead) {
                        c.in.clear();
                        respond(c, response(431, "text/plain; charset=utf-8", "header too large", true), true);
                        continue;
                    }
                    return true;
                }
                auto head = parseRequestHead(std::string_view(c.in).substr(0, len));
                c.in.erase(0, len);
                if (!head) {
                    respond(c, response(400, "text/plain; charset=utf-8", "bad request", true), true);
                    continue;
                }
                onHead(c, *head);
                continue;
            }
            case State::Body: {
                if (c.in.size() < c.bodyLength) return true;
                std::string body = c.in.substr(0, c.bodyLength);
                c.in.erase(0, c.bodyLength);
                json call = json::parse(body, nullptr, false);
                if (!call.is_object() || !call.contains("command") || !call["command"].is_string()) {
                    respond(c, response(400, "text/plain; charset=utf-8", "bad request", c.closeAfter), c.closeAfter);
                    continue;
                }
                json args = call.contains("args") ? call["args"] : json::object();
                c.state = State::Waiting;
                dispatch(id, c.page, call["command"].get<std::string>(), std::move(args));
                return true;
            }
            case State::Waiting:
            case State::Stream:
            case State::Draining:
                return true;
            case State::Writing:
                if (c.outPos < c.out.size()) return true;
                c.out.clear();
                c.outPos = 0;
                if (c.closeAfter) {
                    // Lets the client read the answer before the close; what it
                    // still sends is read and dropped, never kept.
                    ::shutdown(c.fd, SHUT_WR);
                    c.in.clear();
                    c.state = State::Draining;
                    c.started = Clock::now();
                    return true;
                }
                c.state = State::Head;
                c.started = Clock::now();
                c.lastProgress = c.started;
                continue;
        }
    }
}

bool BrowserServer::Loop::readFrom(Conn& c) {
    char buf[65536];
    std::size_t room = sizeof buf;
    if (c.state == State::Head) room = std::min(room, kMaxRequestHead + 1 - std::min(c.in.size(), kMaxRequestHead));
    if (c.state == State::Body) room = std::min(room, c.bodyLength - std::min(c.in.size(), c.bodyLength));
    if (room == 0) return true;
    ssize_t n = ::recv(c.fd, buf, room, 0);
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    if (n == 0) return false;
    if (c.state == State::Stream || c.state == State::Draining) return true;  // nothing expected
    if (c.state == State::Head && c.in.empty()) c.started = Clock::now();
    c.in.append(buf, static_cast<std::size_t>(n));
    return true;
}

bool BrowserServer::Loop::writeTo(Conn& c) {
    while (c.outPos < c.out.size()) {
        ssize_t n = ::send(c.fd, c.out.data() + c.outPos, c.out.size() - c.outPos, MSG_NOSIGNAL);
        if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        c.outPos += static_cast<std::size_t>(n);
        c.lastProgress = Clock::now();
    }
    if (c.state == State::Stream) {
        c.out.clear();
        c.outPos = 0;
    }
    return true;
}

Clock::time_point BrowserServer::Loop::deadline(const Conn& c) const {
    switch (c.state) {
        case State::Head:
            return c.in.empty() ? c.lastProgress + limits.idleTimeout : c.started + limits.headTimeout;
        case State::Body:
            return c.started + limits.bodyTimeout;
        case State::Writing:
            return c.lastProgress + limits.writeTimeout;
        case State::Stream:
            return c.outPos < c.out.size() ? c.lastProgress + limits.writeTimeout : c.nextKeepAlive;
        case State::Draining:
            return c.started + std::chrono::seconds(2);
        case State::Waiting:
            return Clock::time_point::max();
    }
    return Clock::time_point::max();
}

void BrowserServer::Loop::accept() {
    while (true) {
        int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        if (conns.size() >= limits.maxConnections) {
            ::close(fd);
            continue;
        }
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        Conn c;
        c.fd = fd;
        c.started = c.lastProgress = Clock::now();
        conns.emplace(nextId++, std::move(c));
    }
}

void BrowserServer::Loop::takeQueued() {
    std::vector<std::pair<std::uint64_t, std::string>> done;
    std::vector<std::string> pushed;
    {
        std::lock_guard lock(mutex);
        done.swap(replies);
        pushed.swap(events);
    }
    for (auto& [id, body] : done) {
        auto it = conns.find(id);
        if (it == conns.end() || it->second.state != State::Waiting) continue;  // gone meanwhile
        respond(it->second, response(200, "application/json", body, it->second.closeAfter), it->second.closeAfter);
    }
    if (pushed.empty()) return;
    for (auto it = conns.begin(); it != conns.end();) {
        Conn& c = it->second;
        if (c.state == State::Stream) {
            for (const auto& text : pushed) c.out += text;
            // A reader this slow would hold ever more memory: it is dropped, and
            // its page connects again.
            if (c.out.size() - c.outPos > limits.maxStreamBacklog) {
                closeFd(c.fd);
                it = conns.erase(it);
                continue;
            }
        }
        ++it;
    }
}

void BrowserServer::Loop::run() {
    std::vector<pollfd> fds;
    std::vector<std::uint64_t> ids;
    while (true) {
        {
            std::lock_guard lock(mutex);
            if (stopping) return;
        }
        fds.clear();
        ids.clear();
        fds.push_back({wakeFd, POLLIN, 0});
        fds.push_back({listenFd, POLLIN, 0});
        auto now = Clock::now();
        auto next = now + std::chrono::seconds(1);
        for (auto& [id, c] : conns) {
            short events = 0;
            if (c.state == State::Head || c.state == State::Body || c.state == State::Stream ||
                c.state == State::Draining)
                events |= POLLIN;
            if (c.outPos < c.out.size()) events |= POLLOUT;
            fds.push_back({c.fd, events, 0});
            ids.push_back(id);
            next = std::min(next, deadline(c));
        }
        int wait = static_cast<int>(
            std::max<long long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count() + 1));
        int r = ::poll(fds.data(), fds.size(), wait);
        if (r < 0 && errno != EINTR) return;
        if (fds[0].revents & POLLIN) {
            std::uint64_t n;
            [[maybe_unused]] ssize_t got = ::read(wakeFd, &n, sizeof n);
        }
        takeQueued();
        for (std::size_t i = 0; i < ids.size(); ++i) {
            auto it = conns.find(ids[i]);
            if (it == conns.end()) continue;
            Conn& c = it->second;
            const short rev = fds[i + 2].revents;
            bool alive = true;
            if (rev & (POLLERR | POLLNVAL)) alive = false;
            if (alive && (rev & POLLIN)) alive = readFrom(c);
            // A hang-up with nothing left to read: the client has gone.
            if (alive && (rev & POLLHUP) && !(rev & POLLIN)) alive = false;
            if (alive) alive = advance(ids[i], c);
            if (alive && c.outPos < c.out.size()) alive = writeTo(c);
            if (alive) alive = advance(ids[i], c);
            if (!alive) {
                closeFd(c.fd);
                conns.erase(it);
            }
        }
        // Connections that arrived or replies that were queued meanwhile are
        // handled in the next round; expired ones go now.
        now = Clock::now();
        for (auto it = conns.begin(); it != conns.end();) {
            Conn& c = it->second;
            if (deadline(c) <= now) {
                if (c.state == State::Stream && c.outPos >= c.out.size()) {
                    // A comment line keeps the stream alive and finds a closed peer.
                    c.out += ": keep-alive\n\n";
                    c.nextKeepAlive = now + limits.keepAlive;
                    c.lastProgress = now;
                    ++it;
                    continue;
                }
                closeFd(c.fd);
                it = conns.erase(it);
                continue;
            }
            ++it;
        }
        if (fds[1].revents & POLLIN) accept();
    }
}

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
    auto loop = std::make_shared<Loop>();
    loop->limits = limits_;
    loop->secret = secret_;
    loop->listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (loop->listenFd < 0) throw std::runtime_error("cannot bind 127.0.0.1");
    int one = 1;
    ::setsockopt(loop->listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    socklen_t len = sizeof addr;
    if (::bind(loop->listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(loop->listenFd, 128) != 0 ||
        ::getsockname(loop->listenFd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        throw std::runtime_error("cannot bind 127.0.0.1:" + std::to_string(port));
    loop->port = port_ = ntohs(addr.sin_port);
    loop->wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (loop->wakeFd < 0) throw std::runtime_error("eventfd failed");

    std::weak_ptr<Loop> weak = loop;
    loop->dispatch = [this, weak](std::uint64_t conn, std::string page, std::string command, json args) {
        post_([this, weak, conn, page = std::move(page), command = std::move(command), args = std::move(args)] {
            auto done = [weak, conn](CommandReply r) {
                auto l = weak.lock();
                if (!l) return;
                json out = r.ok ? json{{"ok", true}, {"result", r.result}} : json{{"ok", false}, {"error", r.error}};
                l->reply(conn, out.dump(-1, ' ', false, json::error_handler_t::replace));
            };
            if (route_) route_(page, command, args, done);
            else commands_.invoke(command, args, done);
        });
    };
    {
        std::lock_guard guard(loopGuard_);
        loop_ = loop;
    }
    thread_ = std::thread([loop] { loop->run(); });
}

void BrowserServer::stop() {
    std::shared_ptr<Loop> loop;
    {
        std::lock_guard guard(loopGuard_);
        loop.swap(loop_);
    }
    if (!loop) return;
    {
        std::lock_guard lock(loop->mutex);
        loop->stopping = true;
    }
    loop->wake();
    if (thread_.joinable()) thread_.join();
}

void BrowserServer::pushEvent(const std::string& name, const json& payload, const std::string& page) {
    std::string text = eventText(name, payload, page);
    std::shared_ptr<Loop> loop;
    {
        std::lock_guard guard(loopGuard_);
        loop = loop_;
    }
    if (!loop) return;
    {
        std::lock_guard lock(loop->mutex);
        loop->events.push_back(std::move(text));
    }
    loop->wake();
}

}  // namespace aq
