/*
 * Gives client tests two kinds of loopback endpoint: one that answers through a handler the test
 * supplies, and one that refuses connections. TestServer stores a copy of a GET or POST request
 * before calling the handler, and seen() returns a copy of that list under the same mutex, so a
 * test can read it while the server thread works.
 */
#pragma once
// A real HTTP server on a free loopback port, run on its own thread for the
// life of the object, recording every request it receives.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace aq::test {

struct SeenRequest {
    std::string method, path, body;
    httplib::Headers headers;
    httplib::Params params;               // query and form fields
    httplib::MultipartFormDataMap files;  // multipart parts, files and fields alike
    bool hasHeader(const std::string& name) const { return headers.count(name) > 0; }
    // Returns the first value, or an empty string when the header is absent; hasHeader tells
    // absent from empty.
    std::string header(const std::string& name) const {
        auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
};

class TestServer {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    explicit TestServer(Handler handler) : handler_(std::move(handler)) {
        auto record = [this](const httplib::Request& req, httplib::Response& res) {
            {
                // The lock ends before the handler runs, so a handler may call seen(). Recording
                // first means a client that has its answer finds its request listed.
                std::lock_guard lock(mutex_);
                seen_.push_back({req.method, req.path, req.body, req.headers, req.params, req.files});
            }
            handler_(req, res);
        };
        server_.Get(".*", record);
        server_.Post(".*", record);
        port_ = server_.bind_to_any_port("127.0.0.1");
        if (port_ <= 0) throw std::runtime_error("no free loopback port");
        // listen_after_bind blocks until stop(), hence the thread. The wait below keeps a
        // destructor from calling stop() before the server runs, which could leave join() hanging.
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ~TestServer() {
        // The thread must end before the members it uses are destroyed.
        server_.stop();
        thread_.join();
    }

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    int port() const { return port_; }
    std::vector<SeenRequest> seen() {
        std::lock_guard lock(mutex_);
        return seen_;
    }

private:
    Handler handler_;
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::vector<SeenRequest> seen_;
};

// A loopback port held bound but not listening: connecting to it is refused.
class RefusingPort {
public:
    RefusingPort() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        // sin_port is still 0, so the system picks a free port and getsockname reads it back.
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            throw std::runtime_error("cannot hold a loopback port");
        port_ = ntohs(addr.sin_port);
    }
    ~RefusingPort() { ::close(fd_); }
    // A copy would close the same descriptor twice.
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace aq::test
