#include "gateway/http_server.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cctype>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "gateway/form.h"

namespace aq::gw {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using beast::error_code;

constexpr size_t kFileChunk = 64u << 10;
constexpr size_t kDrainChunk = 16u << 10;
constexpr size_t kDrainMax = 16u << 20;  // bytes read and dropped before a close
constexpr std::chrono::seconds kDrainTime{2};

std::string text(beast::string_view s) { return std::string(s.data(), s.size()); }

bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string addressText(const net::ip::address& a) {
    if (a.is_v6() && a.to_v6().is_v4_mapped())
        return net::ip::make_address_v4(net::ip::v4_mapped, a.to_v6()).to_string();
    return a.to_string();
}

// Open connections, in all and per address.
class Slots {
public:
    Slots(size_t total, size_t perAddress) : maxTotal_(total), maxPerAddress_(perAddress) {}
    bool take(const std::string& addr) {
        std::lock_guard lock(mu_);
        auto it = byAddress_.find(addr);
        size_t mine = it == byAddress_.end() ? 0 : it->second;
        if (total_ >= maxTotal_ || mine >= maxPerAddress_) return false;
        ++total_;
        ++byAddress_[addr];
        return true;
    }
    void release(const std::string& addr) {
        std::lock_guard lock(mu_);
        --total_;
        auto it = byAddress_.find(addr);
        if (it != byAddress_.end() && --it->second == 0) byAddress_.erase(it);
    }

private:
    const size_t maxTotal_, maxPerAddress_;
    std::mutex mu_;
    size_t total_ = 0;
    std::map<std::string, size_t> byAddress_;
};

// Bytes of request bodies in memory, all connections together.
class Budget {
public:
    explicit Budget(size_t limit) : limit_(limit) {}
    bool take(size_t n) {
        size_t cur = used_.load();
        do {
            if (cur + n > limit_) return false;
        } while (!used_.compare_exchange_weak(cur, cur + n));
        return true;
    }
    void give(size_t n) { used_ -= n; }

private:
    const size_t limit_;
    std::atomic<size_t> used_{0};
};

class BudgetHold {
public:
    BudgetHold(Budget& budget, size_t bytes) : budget_(budget), bytes_(bytes) {}
    BudgetHold(const BudgetHold&) = delete;
    BudgetHold& operator=(const BudgetHold&) = delete;
    ~BudgetHold() { budget_.give(bytes_); }

private:
    Budget& budget_;
    size_t bytes_;
};

// Keeps what it parses in plain strings and refuses, as it goes, more header
// fields than allowed and body bytes beyond the limit or the shared budget.
class RequestParser : public http::basic_parser<true> {
public:
    RequestParser(const HttpLimits& limits, Budget& budget, size_t maxBody) : limits_(limits), budget_(budget) {
        header_limit(static_cast<std::uint32_t>(limits.headerBytes));
        body_limit(maxBody);
    }
    ~RequestParser() override { budget_.give(held_); }

    bool overBudget() const { return overBudget_; }
    std::string method, target, body;
    HeaderList headers;

    std::string header(std::string_view name) const {
        for (const auto& [k, v] : headers)
            if (iequals(k, name)) return v;
        return {};
    }
    std::shared_ptr<void> releaseHold() {
        auto h = std::make_shared<BudgetHold>(budget_, held_);
        held_ = 0;
        return h;
    }

private:
    void on_request_impl(http::verb, beast::string_view m, beast::string_view t, int, error_code&) override {
        method = text(m);
        target = text(t);
    }
    void on_response_impl(int, beast::string_view, int, error_code& ec) override { ec = http::error::bad_version; }
    void on_field_impl(http::field, beast::string_view name, beast::string_view value, error_code& ec) override {
        if (headers.size() >= limits_.headerFields) {
            ec = http::error::header_limit;
            return;
        }
        headers.emplace_back(text(name), text(value));
    }
    void on_header_impl(error_code&) override {}
    void on_body_init_impl(const boost::optional<std::uint64_t>&, error_code&) override {}
    std::size_t on_body_impl(beast::string_view b, error_code& ec) override { return append(b, ec); }
    void on_chunk_header_impl(std::uint64_t, beast::string_view, error_code&) override {}
    std::size_t on_chunk_body_impl(std::uint64_t, beast::string_view b, error_code& ec) override {
        return append(b, ec);
    }
    void on_finish_impl(error_code&) override {}

    std::size_t append(beast::string_view b, error_code& ec) {
        if (!budget_.take(b.size())) {
            overBudget_ = true;
            ec = http::error::body_limit;
            return 0;
        }
        held_ += b.size();
        body.append(b.data(), b.size());
        return b.size();
    }

    const HttpLimits& limits_;
    Budget& budget_;
    size_t held_ = 0;
    bool overBudget_ = false;
};

struct Shared {
    explicit Shared(HttpOptions o)
        : opts(std::move(o)),
          slots(opts.limits.maxConnections, opts.limits.maxConnectionsPerAddress),
          budget(opts.limits.bufferedBodies),
          maxBody(std::max(opts.bodyLimit("multipart/form-data"), opts.bodyLimit(""))) {}
    HttpOptions opts;
    Slots slots;
    Budget budget;
    size_t maxBody;
};

class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(tcp::socket&& s, std::string addr, Shared& shared)
        : stream_(std::move(s)),
          addr_(std::move(addr)),
          shared_(shared),
          buffer_(shared.opts.limits.headerBytes + (16u << 10)) {}
    ~Connection() { shared_.slots.release(addr_); }

    void start() {
        net::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->readHeader(); });
    }

private:
    const HttpLimits& limits() const { return shared_.opts.limits; }

    void readHeader() {
        parser_.emplace(limits(), shared_.budget, shared_.maxBody);
        stream_.expires_after(limits().headerDeadline);
        http::async_read_header(stream_, buffer_, *parser_,
                                beast::bind_front_handler(&Connection::onHeader, shared_from_this()));
    }

    void onHeader(error_code ec, std::size_t) {
        if (ec == http::error::header_limit || ec == http::error::buffer_overflow) return refuse(431);
        if (ec == http::error::body_limit) return refuse(413);
        if (ec) {
            // A request cut short or not HTTP at all; silence and timeouts just end.
            if (ec.category() == http::make_error_code(http::error::bad_method).category() &&
                ec != http::error::end_of_stream && ec != http::error::partial_message)
                return refuse(400);
            return close();
        }
        const size_t limit = shared_.opts.bodyLimit(parser_->header("Content-Type"));
        if (auto len = parser_->content_length(); len && *len > limit) return refuse(413);
        parser_->body_limit(limit);
        if (parser_->is_done()) return dispatch();
        if (iequals(parser_->header("Expect"), "100-continue")) {
            static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
            stream_.expires_after(limits().writeStall);
            return net::async_write(stream_, net::buffer(kContinue),
                                    [self = shared_from_this()](error_code e, std::size_t) {
                                        if (e) return self->close();
                                        self->readBody();
                                    });
        }
        readBody();
    }

    void readBody() {
        stream_.expires_after(limits().bodyDeadline);
        http::async_read(stream_, buffer_, *parser_,
                         beast::bind_front_handler(&Connection::onBody, shared_from_this()));
    }

    void onBody(error_code ec, std::size_t) {
        if (ec == http::error::body_limit) return refuse(parser_->overBudget() ? 503 : 413);
        if (ec) return close();
        dispatch();
    }

    void dispatch() {
        auto req = std::make_shared<HttpRequest>();
        req->method = std::move(parser_->method);
        req->target = std::move(parser_->target);
        const size_t q = req->target.find('?');
        req->path = decodePercent(std::string_view(req->target).substr(0, q), false);
        if (q != std::string::npos) req->query = req->target.substr(q + 1);
        req->headers = std::move(parser_->headers);
        req->body = std::move(parser_->body);
        req->remoteAddr = addr_;
        req->hold = parser_->releaseHold();
        keepAlive_ = parser_->keep_alive();
        head_ = req->method == "HEAD";
        parser_.reset();
        stream_.expires_never();
        current_ = req;
        auto self = shared_from_this();
        shared_.opts.handler(req, [self](HttpResponse r) {
            net::post(self->stream_.get_executor(), [self, r = std::move(r)]() mutable { self->send(std::move(r)); });
        });
    }

    void refuse(int status) {
        keepAlive_ = false;
        head_ = false;
        if (!current_ && parser_) {
            current_ = std::make_shared<HttpRequest>();
            current_->method = parser_->method;
            current_->target = parser_->target;
            current_->path = parser_->target.substr(0, parser_->target.find('?'));
            current_->remoteAddr = addr_;
        }
        send(shared_.opts.refusal(status));
    }

    template <typename Response>
    void fillHeaders(Response& res, const HttpResponse& r) {
        if (!r.contentType.empty()) res.set(http::field::content_type, r.contentType);
        for (const auto& [k, v] : r.headers) res.set(k, v);
        res.keep_alive(keepAlive_);
    }

    void send(HttpResponse r) {
        status_ = r.status;
        if (r.file) return sendFile(std::move(r));
        auto res = std::make_shared<http::response<http::string_body>>(static_cast<http::status>(r.status), 11);
        fillHeaders(*res, r);
        res->body() = std::move(r.body);
        res->prepare_payload();
        stream_.expires_after(limits().writeStall);
        auto done = [self = shared_from_this(), res](error_code ec, std::size_t) { self->afterWrite(ec); };
        if (head_) {
            auto sr = std::make_shared<http::response_serializer<http::string_body>>(*res);
            http::async_write_header(stream_, *sr, [sr, done](error_code ec, std::size_t n) { done(ec, n); });
            return;
        }
        http::async_write(stream_, *res, std::move(done));
    }

    void sendFile(HttpResponse r) {
        file_ = std::move(r.file);
        fileRes_ = std::make_unique<http::response<http::buffer_body>>(static_cast<http::status>(r.status), 11);
        fillHeaders(*fileRes_, r);
        fileRes_->content_length(file_->length);
        fileRes_->body().data = nullptr;
        fileRes_->body().more = true;
        fileSr_ = std::make_unique<http::response_serializer<http::buffer_body>>(*fileRes_);
        if (head_) {
            stream_.expires_after(limits().writeStall);
            return http::async_write_header(
                stream_, *fileSr_, [self = shared_from_this()](error_code ec, std::size_t) { self->afterWrite(ec); });
        }
        chunk_ = std::make_unique<char[]>(kFileChunk);
        writeChunk();
    }

    void writeChunk() {
        auto& body = fileRes_->body();
        const uint64_t n = std::min<uint64_t>(file_->length, kFileChunk);
        if (n > 0) {
            ssize_t got = ::pread(file_->fd, chunk_.get(), n, static_cast<off_t>(file_->offset));
            if (got <= 0) return close();  // the file shrank under us: the reply cannot be completed
            file_->offset += static_cast<uint64_t>(got);
            file_->length -= static_cast<uint64_t>(got);
            body.data = chunk_.get();
            body.size = static_cast<size_t>(got);
            body.more = file_->length > 0;
        } else {
            body.data = nullptr;
            body.size = 0;
            body.more = false;
        }
        // A stall, not a total: a slow but moving download goes on.
        stream_.expires_after(limits().writeStall);
        http::async_write(stream_, *fileSr_, [self = shared_from_this()](error_code ec, std::size_t) {
            if (ec == http::error::need_buffer) ec = {};
            if (ec) return self->close();
            if (self->fileSr_->is_done()) return self->afterWrite({});
            self->writeChunk();
        });
    }

    void afterWrite(error_code ec) {
        if (current_ && shared_.opts.log) shared_.opts.log(*current_, status_);
        current_.reset();
        fileSr_.reset();
        fileRes_.reset();
        file_.reset();
        chunk_.reset();
        if (ec) return close();
        if (!keepAlive_) return closeGracefully();
        readHeader();
    }

    // The peer may still be sending (a body we refused): read and drop it for a
    // moment, so that our answer is not lost to a reset.
    void closeGracefully() {
        error_code ec;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
        if (ec) return close();
        stream_.expires_after(kDrainTime);
        chunk_ = std::make_unique<char[]>(kDrainChunk);
        drain();
    }

    void drain() {
        stream_.async_read_some(net::buffer(chunk_.get(), kDrainChunk),
                                [self = shared_from_this()](error_code ec, std::size_t n) {
                                    self->drained_ += n;
                                    if (ec || self->drained_ > kDrainMax) return self->close();
                                    self->drain();
                                });
    }

    void close() {
        error_code ec;
        stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
        stream_.close();
    }

    beast::tcp_stream stream_;
    const std::string addr_;
    Shared& shared_;
    beast::flat_buffer buffer_;
    std::optional<RequestParser> parser_;
    std::shared_ptr<HttpRequest> current_;
    bool keepAlive_ = false;
    bool head_ = false;
    int status_ = 0;
    size_t drained_ = 0;
    std::shared_ptr<FileSource> file_;
    std::unique_ptr<http::response<http::buffer_body>> fileRes_;
    std::unique_ptr<http::response_serializer<http::buffer_body>> fileSr_;
    std::unique_ptr<char[]> chunk_;
};

}  // namespace

std::string HttpRequest::header(std::string_view name) const {
    for (const auto& [k, v] : headers)
        if (iequals(k, name)) return v;
    return {};
}

std::string HttpRequest::param(std::string_view name) const {
    for (auto& [k, v] : parseFormEncoded(query))
        if (k == name) return v;
    return {};
}

bool HttpRequest::hasParam(std::string_view name) const {
    for (auto& [k, v] : parseFormEncoded(query))
        if (k == name) return true;
    return false;
}

FileSource::~FileSource() {
    if (fd >= 0) ::close(fd);
}

struct HttpServer::Impl {
    explicit Impl(HttpOptions o)
        : shared(std::move(o)),
          ioc(static_cast<int>(std::max<size_t>(1, shared.opts.limits.ioThreads))),
          acceptor(ioc),
          retry(ioc) {}

    void accept() {
        acceptor.async_accept(net::make_strand(ioc), [this](error_code ec, tcp::socket s) {
            if (!acceptor.is_open()) return;
            if (ec) {
                // Out of descriptors or similar: try again shortly instead of spinning.
                retry.expires_after(std::chrono::milliseconds(50));
                retry.async_wait([this](error_code) { accept(); });
                return;
            }
            admit(std::move(s));
            accept();
        });
    }

    void admit(tcp::socket s) {
        error_code ec;
        auto ep = s.remote_endpoint(ec);
        if (ec) return;
        std::string addr = addressText(ep.address());
        if (!shared.slots.take(addr)) {
            // Full: say so without waiting for the peer, and drop it.
            static const std::string kFull =
                "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            s.non_blocking(true, ec);
            s.write_some(net::buffer(kFull), ec);
            s.shutdown(tcp::socket::shutdown_both, ec);
            s.close(ec);
            return;
        }
        s.set_option(tcp::no_delay(true), ec);
        std::make_shared<Connection>(std::move(s), std::move(addr), shared)->start();
    }

    Shared shared;
    net::io_context ioc;
    tcp::acceptor acceptor;
    net::steady_timer retry;
};

HttpServer::HttpServer(HttpOptions opts) : impl_(std::make_unique<Impl>(std::move(opts))) {}
HttpServer::~HttpServer() = default;

int HttpServer::bind(const std::string& host, int port) {
    error_code ec;
    tcp::endpoint ep;
    auto addr = net::ip::make_address(host, ec);
    if (!ec) {
        ep = tcp::endpoint(addr, static_cast<unsigned short>(port));
    } else {
        tcp::resolver resolver(impl_->ioc);
        auto found = resolver.resolve(host, std::to_string(port), ec);
        if (ec || found.empty()) return -1;
        ep = found.begin()->endpoint();
    }
    auto& a = impl_->acceptor;
    a.open(ep.protocol(), ec);
    if (!ec) a.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) a.bind(ep, ec);
    if (!ec) a.listen(net::socket_base::max_listen_connections, ec);
    if (ec) {
        a.close(ec);
        return -1;
    }
    return a.local_endpoint().port();
}

void HttpServer::run() {
    impl_->accept();
    std::vector<std::thread> more;
    for (size_t i = 1; i < impl_->shared.opts.limits.ioThreads; ++i) more.emplace_back([this] { impl_->ioc.run(); });
    impl_->ioc.run();
    for (auto& t : more) t.join();
}

void HttpServer::stop() { impl_->ioc.stop(); }

}  // namespace aq::gw
