/*
 * Speaks HTTP/1.1 by hand over one blocking socket, with poll keeping each read within a deadline.
 * Received bytes gather in pending_, from which reply cuts one header and body at a time, leaving
 * any surplus for the next call. closedWithin reads past that buffer and throws away what it gets.
 */
#include "raw_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <stdexcept>

namespace aq::gw::test {
namespace {

using Clock = std::chrono::steady_clock;

// Never negative, because poll takes a negative timeout as waiting forever.
int remainingMs(Clock::time_point until) {
    auto left = std::chrono::duration_cast<Millis>(until - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

// Starts after the first line break, which skips the status line. Names match without regard to
// case, the first match wins, and an absent field gives an empty string.
std::string RawReply::header(std::string_view name) const {
    size_t pos = 0;
    while ((pos = head.find("\r\n", pos)) != std::string::npos) {
        pos += 2;
        size_t colon = head.find(':', pos);
        size_t end = head.find("\r\n", pos);
        if (colon == std::string::npos || (end != std::string::npos && colon > end)) continue;
        std::string key = head.substr(pos, colon - pos);
        if (std::equal(key.begin(), key.end(), name.begin(), name.end(),
                       [](char a, char b) { return std::tolower(a) == std::tolower(b); })) {
            size_t v = head.find_first_not_of(' ', colon + 1);
            return head.substr(v, (end == std::string::npos ? head.size() : end) - v);
        }
    }
    return {};
}

// Throws only if no socket can be made; a failed bind or connect leaves fd_ at -1, which ok
// reports. The source port stays 0, so the system picks one.
RawConn::RawConn(int port, const char* from) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) throw std::runtime_error("socket failed");
    sockaddr_in src{};
    src.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &src.sin_addr);
    sockaddr_in dst{};
    dst.sin_family = AF_INET;
    dst.sin_port = htons(static_cast<uint16_t>(port));
    dst.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Turns off Nagle's delay, so small pieces go out as they are sent.
    int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&src), sizeof src) != 0 ||
        ::connect(fd_, reinterpret_cast<sockaddr*>(&dst), sizeof dst) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

RawConn::~RawConn() {
    if (fd_ >= 0) ::close(fd_);
}

bool RawConn::send(std::string_view bytes) {
    while (!bytes.empty()) {
        // The call may take only part of the bytes, hence the loop; MSG_NOSIGNAL turns a closed
        // peer into an error instead of a SIGPIPE.
        ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// The deadline is set once, so a peer that trickles bytes cannot stretch the wait.
std::optional<RawReply> RawConn::reply(Millis wait, bool keepBody, bool headOnly) {
    const auto until = Clock::now() + wait;
    auto fill = [&]() {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, remainingMs(until)) <= 0) return false;
        char buf[65536];
        ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        if (n <= 0) return false;
        pending_.append(buf, static_cast<size_t>(n));
        return true;
    };
    size_t headEnd;
    while ((headEnd = pending_.find("\r\n\r\n")) == std::string::npos)
        if (!fill()) return std::nullopt;
    RawReply r;
    r.head = pending_.substr(0, headEnd + 2);
    pending_.erase(0, headEnd + 4);
    // "HTTP/1.1 200" is 12 characters, with the status at offset 9.
    if (r.head.size() < 12) return std::nullopt;
    r.status = std::stoi(r.head.substr(9, 3));
    std::string len = r.header("Content-Length");
    const size_t want = len.empty() || headOnly ? 0 : std::stoul(len);
    while (r.bodySize + pending_.size() < want) {
        // Clears only while the body is still short, so no byte of a following reply is lost. For
        // 100000 bytes with 65536 received, those are counted and rest becomes 34464.
        if (!keepBody) {
            r.bodySize += pending_.size();
            pending_.clear();
        }
        if (!fill()) return std::nullopt;
    }
    const size_t rest = want - r.bodySize;
    if (keepBody) r.body = pending_.substr(0, rest);
    r.bodySize = want;
    pending_.erase(0, rest);
    return r;
}

bool RawConn::closedWithin(Millis wait) {
    const auto until = Clock::now() + wait;
    for (;;) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, remainingMs(until)) <= 0) return false;
        char buf[65536];
        ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        // Zero is an orderly close and other errors count as a reset, but an interrupted or empty
        // read goes round again.
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return true;
    }
}

// Each extra header must bring its own line break, as Content-Length follows directly.
std::string formPost(const std::string& body, const std::string& extraHeaders) {
    return "POST /apis/api_gateway.php HTTP/1.1\r\nHost: 127.0.0.1\r\n"
           "Content-Type: application/x-www-form-urlencoded\r\n" +
           extraHeaders + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

}  // namespace aq::gw::test
