#pragma once
// What every act handler works with: the store, the settings and the request.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gateway/clock.h"
#include "gateway/db.h"
#include "gateway/sms.h"

namespace aq::gw {

// Bounds of the HTTP layer; the defaults are the service's policy, tests may
// shorten the deadlines.
struct HttpLimits {
    size_t maxConnections = 1024;
    size_t maxConnectionsPerAddress = 32;
    size_t headerBytes = 16u << 10;  // request line and all fields
    size_t headerFields = 64;
    std::chrono::milliseconds headerDeadline{10000};  // from idle to a whole header
    std::chrono::milliseconds bodyDeadline{60000};
    std::chrono::milliseconds writeStall{30000};  // a reply that makes no progress
    size_t bufferedBodies = 64u << 20;            // request bodies held at once, all connections
    size_t ioThreads = 2;
    size_t dbWorkers = 4;
    size_t dbQueue = 256;
    size_t hashWorkers = 1;  // each Argon2 run takes 64 MiB
    size_t hashQueue = 16;
};

struct Config {
    std::string host = "127.0.0.1";
    int port = 8787;  // 0 picks a free port
    std::string db;   // an SQLite file or a postgresql:// address
    std::filesystem::path data;
    std::filesystem::path files;
    std::filesystem::path outbox;  // empty: next to the database
    std::string baseUrl;           // empty: http://host:port
    std::string proxy;             // the front server's address; empty: callers come straight
    bool dev = false;
    bool quiet = false;  // no access log
    HttpLimits http;
};
// The database is opened, migrated and kept by Service.

struct Upload {
    std::string filename;
    std::string contentType;
    std::string content;
};

struct ActRequest {
    std::map<std::string, std::string> form;
    std::string sessionId;  // the sessionid header as sent
    std::string address;
    std::optional<Upload> file;
    std::shared_ptr<void> hold;  // the HTTP layer's count of this request's memory

    std::string field(const std::string& name) const {
        auto it = form.find(name);
        return it == form.end() ? std::string() : it->second;
    }
};

struct TokenPair {
    std::string access;
    std::string refresh;
};

struct Deferred;

struct Reply {
    int code = 0;
    std::string msg;
    nlohmann::ordered_json data = nlohmann::ordered_json::object();
    std::optional<nlohmann::ordered_json> user;
    std::optional<TokenPair> tokens;
    std::optional<int> haveGDReply;
    // Reference items spliced into data as they are, already serialised.
    std::vector<std::pair<std::string, const std::string*>> rawData;
    std::shared_ptr<Deferred> deferred;

    std::string body() const;
};

struct Call;
// Slow work an act hands back: `slow` runs on the hashing pool outside any
// transaction, then `finish` completes the act in a transaction of its own.
struct Deferred {
    std::function<void()> slow;
    std::function<Reply(Call&)> finish;
};

Reply ok(std::string msg, nlohmann::ordered_json data = nlohmann::ordered_json::object());
Reply refuse(std::string msg);
Reply expired();  // 103
Reply defer(std::function<void()> slow, std::function<Reply(Call&)> finish);

struct Service {
    Config cfg;
    std::unique_ptr<Db> store;
    Db& db;         // for the command line and tests; serving threads have their own
    std::mutex mu;  // guards db
    std::atomic<int64_t> lastPrune{0};
    Clock clock;
    Outbox outbox;
    // Reference items, each already serialised as JSON.
    std::map<std::string, std::string> refData;

    explicit Service(Config c);
    // Public address of the service, for links it hands out.
    std::string baseUrl() const;
};

// A call being answered: the caller's account when the tokens were good.
struct Call {
    Service& svc;
    Db& db;
    const ActRequest& req;
    std::optional<int64_t> uid;
    Reply reply;
    int64_t now() const { return svc.clock.now(); }
};

}  // namespace aq::gw
