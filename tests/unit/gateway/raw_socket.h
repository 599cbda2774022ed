#pragma once
// A plain TCP connection to the service on loopback, for requests no HTTP
// client library would send: trickled bytes, endless headers, odd bodies.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace aq::gw::test {

using Millis = std::chrono::milliseconds;

struct RawReply {
    int status = 0;
    std::string head;  // status line and header fields
    std::string body;
    size_t bodySize = 0;
    std::string header(std::string_view name) const;
};

class RawConn {
public:
    // Connects to 127.0.0.1:port from the address `from` (any 127.x.y.z).
    explicit RawConn(int port, const char* from = "127.0.0.1");
    ~RawConn();
    RawConn(RawConn&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    RawConn(const RawConn&) = delete;
    RawConn& operator=(const RawConn&) = delete;

    bool ok() const { return fd_ >= 0; }
    // False once the peer has closed or reset.
    bool send(std::string_view bytes);
    // One reply (a 100 Continue too): its header and a Content-Length body, within `wait`.
    // Without keepBody the body is only counted, for downloads too big to hold.
    // A reply to HEAD has no body whatever its Content-Length says: pass headOnly.
    std::optional<RawReply> reply(Millis wait = Millis(10000), bool keepBody = true, bool headOnly = false);
    // True when the peer closes (or resets) within `wait`, whatever it sent first.
    bool closedWithin(Millis wait);

private:
    int fd_ = -1;
    std::string pending_;
};

// "POST /apis/api_gateway.php" with a form body, as one string.
std::string formPost(const std::string& body, const std::string& extraHeaders = "");

}  // namespace aq::gw::test
