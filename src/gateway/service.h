#pragma once
// What every act handler works with: the store, the settings and the request.
#include <filesystem>
#include <map>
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

struct Config {
  std::string host = "127.0.0.1";
  int port = 8787;  // 0 picks a free port
  std::filesystem::path db;
  std::filesystem::path data;
  std::filesystem::path files;
  std::filesystem::path outbox;  // empty: next to the database
  std::string baseUrl;           // empty: http://host:port
  bool dev = false;
  bool quiet = false;  // no access log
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

  std::string field(const std::string& name) const {
    auto it = form.find(name);
    return it == form.end() ? std::string() : it->second;
  }
};

struct TokenPair {
  std::string access;
  std::string refresh;
};

struct Reply {
  int code = 0;
  std::string msg;
  nlohmann::ordered_json data = nlohmann::ordered_json::object();
  std::optional<nlohmann::ordered_json> user;
  std::optional<TokenPair> tokens;
  std::optional<int> haveGDReply;
  // Reference items spliced into data as they are, already serialised.
  std::vector<std::pair<std::string, const std::string*>> rawData;

  std::string body() const;
};

Reply ok(std::string msg, nlohmann::ordered_json data = nlohmann::ordered_json::object());
Reply refuse(std::string msg);
Reply expired();  // 103

struct Service {
  Config cfg;
  Db db;
  std::mutex mu;  // one connection, one writer at a time
  int64_t lastPrune = 0;  // under mu
  Clock clock;
  Outbox outbox;
  // Reference items, each already serialised as JSON.
  std::map<std::string, std::string> refData;

  // Only kept with --dev, for tests that must read what a person would see.
  std::mutex devMu;
  std::map<std::string, std::string> devCaptchaBySession;
  std::string devLastCaptcha;
  std::map<std::string, std::string> devSmsByPhone;

  explicit Service(Config c);
  // Public address of the service, for links it hands out.
  std::string baseUrl() const;
};

// A call being answered: the caller's account when the tokens were good.
struct Call {
  Service& svc;
  const ActRequest& req;
  std::optional<int64_t> uid;
  Reply reply;
  int64_t now() const { return svc.clock.now(); }
};

}  // namespace aq::gw
