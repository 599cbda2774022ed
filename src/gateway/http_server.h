#pragma once
// The HTTP layer of the service: every connection is read asynchronously
// under fixed bounds (header bytes and fields, body bytes whatever the
// transfer encoding, deadlines, connections per address and in all), so slow,
// idle or hostile clients hold no thread and little memory. Requests that pass
// go to the handler; its answer may come from any thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gateway/service.h"

namespace aq::gw {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string method;
    std::string target;  // as sent
    std::string path;    // percent-decoded, without the query
    std::string query;   // as sent, without "?"
    HeaderList headers;
    std::string body;
    std::string remoteAddr;
    // Keeps the body counted against the server's memory budget while alive.
    std::shared_ptr<void> hold;

    // The first header of that name (any case), or "".
    std::string header(std::string_view name) const;
    // Query parameters, decoded.
    std::string param(std::string_view name) const;
    bool hasParam(std::string_view name) const;
};

// An open file sent from `offset` for `length` bytes, never read whole.
struct FileSource {
    int fd = -1;
    uint64_t offset = 0;
    uint64_t length = 0;
    FileSource() = default;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;
    ~FileSource();
};

struct HttpResponse {
    int status = 200;
    std::string contentType;
    std::string body;
    HeaderList headers;
    std::shared_ptr<FileSource> file;  // streamed in place of body
};

using Respond = std::function<void(HttpResponse)>;

struct HttpOptions {
    HttpLimits limits;
    // Largest body for a request of this Content-Type.
    std::function<size_t(const std::string& contentType)> bodyLimit;
    // Replies of the HTTP layer itself: 400, 413, 416, 431, 503.
    std::function<HttpResponse(int status)> refusal;
    std::function<void(std::shared_ptr<HttpRequest>, Respond)> handler;
    // One line per answered request; empty for none.
    std::function<void(const HttpRequest&, int status)> log;
};

class HttpServer {
public:
    explicit HttpServer(HttpOptions opts);
    ~HttpServer();
    // Binds to host:port (0 picks a free port); the port, or -1.
    int bind(const std::string& host, int port);
    // Serves until stop(); stop() may come before run() and from any thread.
    void run();
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace aq::gw
