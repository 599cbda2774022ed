#include "gateway/service.h"

#include "gateway/crypto.h"

namespace aq::gw {

using nlohmann::ordered_json;

static std::string dumpJson(const ordered_json& j) {
    return j.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

std::string Reply::body() const {
    std::string out = "{\"code\":" + std::to_string(code) + ",\"msg\":" + dumpJson(msg) + ",\"data\":";
    if (rawData.empty()) {
        out += dumpJson(data);
    } else {
        out += '{';
        bool first = true;
        for (const auto& [key, text] : rawData) {
            if (!first) out += ',';
            first = false;
            out += dumpJson(key) + ':' + *text;
        }
        out += '}';
    }
    if (user) out += ",\"user\":" + dumpJson(*user);
    if (tokens) {
        out += ",\"accessToken\":" + dumpJson(tokens->access);
        out += ",\"refreshToken\":" + dumpJson(tokens->refresh);
    }
    if (haveGDReply) out += ",\"haveGDReply\":" + std::to_string(*haveGDReply);
    out += '}';
    return out;
}

Reply ok(std::string msg, ordered_json data) {
    Reply r;
    r.code = 0;
    r.msg = std::move(msg);
    r.data = std::move(data);
    return r;
}

Reply refuse(std::string msg) {
    Reply r;
    r.code = 1;
    r.msg = std::move(msg);
    return r;
}

Reply expired() {
    Reply r;
    r.code = 103;
    r.msg = "登录已失效，请重新登录";
    return r;
}

Reply defer(std::function<void()> slow, std::function<Reply(Call&)> finish) {
    Reply r;
    r.deferred = std::make_shared<Deferred>(Deferred{std::move(slow), std::move(finish)});
    return r;
}

static std::filesystem::path defaultOutbox(const Config& c) {
    if (!c.outbox.empty()) return c.outbox;
    if (isPostgresTarget(c.db)) return "sms-outbox.log";
    return std::filesystem::path(c.db).parent_path() / "sms-outbox.log";
}

Service::Service(Config c)
    : cfg((cryptoInit(), std::move(c))), store(openDb(cfg.db)), db(*store), outbox(defaultOutbox(cfg)) {
    migrate(db);
    while (!cfg.baseUrl.empty() && cfg.baseUrl.back() == '/') cfg.baseUrl.pop_back();
}

std::string Service::baseUrl() const {
    if (!cfg.baseUrl.empty()) return cfg.baseUrl;
    std::string host = cfg.host.find(':') != std::string::npos ? "[" + cfg.host + "]" : cfg.host;
    return "http://" + host + ":" + std::to_string(cfg.port);
}

}  // namespace aq::gw
