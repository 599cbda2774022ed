#pragma once
// A real gateway on a free loopback port, in this process, with its own
// database in a temporary folder; requests go through cpp-httplib's client.
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>

#include "gateway/server.h"
#include "gateway/service.h"

namespace aq::gw::test {

using Json = nlohmann::json;
using Fields = std::vector<std::pair<std::string, std::string>>;

std::filesystem::path makeTempDir(const std::string& tag);
// Small reference items standing in for the data folder in these tests.
Json sampleReferenceItems();

struct Account {
    std::string phone;
    std::string password;  // as typed
    std::string access;
    std::string refresh;
    std::string uid;
};

class Gateway {
public:
    struct Options {
        bool dev = true;
        std::filesystem::path files;     // empty: the project's data/service
        std::optional<HttpLimits> http;  // empty: the service's own
        std::string proxy;               // the front server's address
    };
    Gateway() : Gateway(Options{}) {}
    explicit Gateway(Options o);
    ~Gateway();

    int port() const { return port_; }
    Service& service() { return *svc_; }
    const std::filesystem::path& dir() const { return dir_; }

    // One act as the desktop client sends it; the session header when given.
    Json act(const std::string& act, const Fields& fields = {}, const std::string& session = "");
    httplib::Result postRaw(const std::string& body, const std::string& contentType,
                            const httplib::Headers& headers = {});
    // Multipart, as the client's upload sends it.
    Json upload(const std::string& act, const Fields& fields, const std::string& fileName, const std::string& fileBytes,
                const std::string& fileType = "image/png");
    httplib::Result get(const std::string& path, const httplib::Headers& headers = {});

    std::string session();
    // Fetches a captcha picture for the session and reads its text from /dev.
    std::string captcha(const std::string& session);
    std::string smsCode(const std::string& phone);
    void advance(int64_t seconds);

    // Registration through captcha and SMS code, as a person would do it.
    Account registerUser(const std::string& phone, const std::string& password = "Passw0rd!",
                         const std::string& inviteCode = "");
    Json login(const std::string& phone, const std::string& password, const std::string& session,
               const std::string& captcha = "");
    int64_t count(const std::string& table);

private:
    std::filesystem::path dir_;
    std::unique_ptr<Service> svc_;
    std::unique_ptr<GatewayServer> server_;
    std::thread thread_;
    int port_ = 0;
};

Fields withTokens(Fields f, const Account& a);
std::string png(size_t size = 64);  // a PNG header padded to size bytes

}  // namespace aq::gw::test
