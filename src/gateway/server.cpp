#include "gateway/server.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/asio/ip/address.hpp>
#include <fstream>
#include <iostream>

#include "gateway/acts.h"
#include "gateway/byte_range.h"
#include "gateway/captcha.h"
#include "gateway/clock.h"
#include "gateway/crypto.h"
#include "gateway/dispatch.h"
#include "gateway/form.h"
#include "gateway/policy.h"
#include "gateway/rate_limit.h"
#include "gateway/sessions.h"
#include "gateway/updates.h"
#include "gateway/validate.h"

namespace aq::gw {
namespace {

const char* const kJson = "application/json; charset=utf-8";
const std::string kGateway = "/apis/api_gateway.php";

bool isLoopback(const std::string& addr) { return addr == "127.0.0.1" || addr == "::1" || addr == "::ffff:127.0.0.1"; }

HttpResponse envelope(int status, int code, const std::string& msg) {
    Reply r;
    r.code = code;
    r.msg = msg;
    return {status, kJson, r.body(), {}, nullptr};
}

HttpResponse plain(int status, std::string text) { return {status, "text/plain", std::move(text), {}, nullptr}; }

HttpResponse notFound() { return plain(404, "Not Found"); }

HttpResponse actResponse(const ActResult& r) {
    return {r.status, kJson, r.body, {{"Cache-Control", "no-store"}}, nullptr};
}

HttpResponse refusal(int status) {
    switch (status) {
        case 413:
            return envelope(413, 1, "上传的数据过大");
        case 503:
            return actResponse(busyResult());
        case 431:
            return plain(431, "Request Header Fields Too Large");
        default:
            return plain(status, "Bad Request");
    }
}

std::string contentType(const std::string& name) {
    const std::string ext = std::filesystem::path(name).extension().string();
    if (ext == ".png") return "image/png";
    if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
    if (ext == ".html") return "text/html; charset=utf-8";
    if (ext == ".css") return "text/css; charset=utf-8";
    if (ext == ".json") return kJson;
    if (ext == ".txt" || ext == ".minisig" || ext == ".sig") return "text/plain; charset=utf-8";
    return "application/octet-stream";
}

bool nameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// [A-Za-z0-9_-]+ followed by .png or .jpg
bool isPictureName(std::string_view n) {
    size_t dot = n.size() >= 4 ? n.size() - 4 : 0;
    if (dot == 0 || (n.substr(dot) != ".png" && n.substr(dot) != ".jpg")) return false;
    return std::all_of(n.begin(), n.begin() + static_cast<long>(dot), nameChar);
}

// [A-Za-z0-9][A-Za-z0-9._-]*
bool isReleaseName(std::string_view n) {
    if (n.empty() || !nameChar(n[0]) || n[0] == '_' || n[0] == '-') return false;
    return std::all_of(n.begin(), n.end(), [](char c) { return nameChar(c) || c == '.'; });
}

// Names reach here only through the checks above, so they cannot leave the folder.
HttpResponse serveFile(const std::filesystem::path& file, const HttpRequest& req) {
    auto src = std::make_shared<FileSource>();
    src->fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (src->fd < 0 || ::fstat(src->fd, &st) != 0 || !S_ISREG(st.st_mode)) return notFound();
    const auto size = static_cast<uint64_t>(st.st_size);
    HttpResponse res{200, contentType(file.filename().string()), {}, {{"Accept-Ranges", "bytes"}}, src};
    // Without validators of ours an If-Range can never match: send the whole file.
    ByteRange range = req.header("If-Range").empty() ? parseRange(req.header("Range"), size) : ByteRange{};
    if (range.kind == ByteRange::Unsatisfiable) {
        res.status = 416;
        res.file.reset();
        res.headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
        return res;
    }
    src->offset = range.first;
    src->length = range.kind == ByteRange::Part ? range.length : size;
    if (range.kind == ByteRange::Part) {
        res.status = 206;
        res.headers.emplace_back("Content-Range", "bytes " + std::to_string(range.first) + "-" +
                                                      std::to_string(range.first + range.length - 1) + "/" +
                                                      std::to_string(size));
    }
    return res;
}

// The act request in a form or multipart body; false when the body is malformed.
bool readActRequest(const HttpRequest& req, ActRequest& ar) {
    ar.address = req.remoteAddr;
    ar.sessionId = req.header("sessionid");
    ar.hold = req.hold;
    if (auto boundary = multipartBoundary(req.header("Content-Type"))) {
        auto parts = parseMultipart(req.body, *boundary);
        if (!parts) return false;
        for (auto& part : *parts) {
            if (part.name == "file") {
                if (!ar.file) ar.file = Upload{part.filename, part.contentType, std::move(part.content)};
            } else {
                ar.form.emplace(part.name, std::move(part.content));
            }
        }
        return true;
    }
    for (auto& [k, v] : parseFormEncoded(req.body)) ar.form.emplace(std::move(k), std::move(v));
    return true;
}

HttpResponse captchaPicture(Service& svc, Db& db, const HttpRequest& req) {
    const int64_t now = svc.clock.now();
    const std::string bucket = "captcha:addr:" + req.remoteAddr;
    std::string answer;
    {
        Transaction tx(db);
        auto sess = findSession(db, req.header("sessionid"), now);
        if (!sess) return envelope(403, 1, "会话无效，请重新打开登录页");
        if (countAttempts(db, bucket, now - 3600) >= policy::kCaptchasPerAddressHour) return envelope(429, 1, kTooBusy);
        recordAttempt(db, bucket, now);
        answer = issueCaptcha(db, *sess, now);
        tx.commit();
    }
    return {200, "image/png", drawCaptcha(answer), {{"Cache-Control", "no-store"}}, nullptr};
}

HttpResponse manifest(Service& svc) {
    auto m = releaseManifest(svc);
    if (!m) return {204, {}, {}, {{"Cache-Control", "no-store"}}, nullptr};
    return {200, kJson, m->dump(), {{"Cache-Control", "no-store"}}, nullptr};
}

// The code in the latest message to the phone, as the person would read it.
std::optional<std::string> lastSmsCode(const Outbox& outbox, const std::string& phone) {
    std::ifstream in(outbox.file());
    std::optional<std::string> code;
    const std::string marker = "验证码是";
    for (std::string line; std::getline(in, line);) {
        auto tab = line.find('\t');
        if (tab == std::string::npos || line.compare(tab + 1, phone.size() + 1, phone + "\t") != 0) continue;
        auto at = line.find(marker);
        if (at != std::string::npos) code = line.substr(at + marker.size(), 6);
    }
    return code;
}

HttpResponse devCaptcha(Db& db, const HttpRequest& req) {
    const bool bySession = req.hasParam("sessionid");
    auto st = db.prepare(bySession ? "SELECT answer FROM captchas WHERE session_hash=?"
                                   : "SELECT answer FROM captchas ORDER BY issue_no DESC LIMIT 1");
    if (bySession) st.bind(secretDigest(req.param("sessionid")));
    if (!st.step()) return plain(404, "no captcha issued");
    return plain(200, st.text(0));
}

// Runs `work` on a database worker, or answers "busy" when the queue is full.
void onWorker(WorkPool& pool, const Respond& respond, std::function<HttpResponse(Db&)> work) {
    bool queued = pool.trySubmit([respond, work = std::move(work)](Db* db) {
        try {
            respond(work(*db));
        } catch (const std::exception& e) {
            respond(actResponse(failedResult(&e)));
        }
    });
    if (!queued) respond(actResponse(busyResult()));
}

// The test endpoints read what a person would see from the store and the
// outbox, so they answer alike on every instance. False when not one of them.
bool devEndpoint(Service& svc, WorkPool& dbPool, const std::shared_ptr<HttpRequest>& req, const Respond& respond) {
    if (req->path != "/dev/sms" && req->path != "/dev/captcha" && req->path != "/dev/clock") return false;
    auto answer = [&](HttpResponse r) {
        respond(std::move(r));
        return true;
    };
    // Test endpoints: only with --dev and only for this machine.
    if (!svc.cfg.dev || !isLoopback(req->remoteAddr)) return answer(notFound());
    if (req->path == "/dev/clock") {
        if (req->method != "POST") return answer(notFound());
        std::string advance;
        for (auto& [k, v] : parseFormEncoded(req->body))
            if (k == "advance" && advance.empty()) advance = v;
        if (advance.empty()) advance = req->param("advance");
        auto s = parseCount(advance, 9);
        if (!s) return answer(plain(400, "advance=SECONDS"));
        svc.clock.advance(*s);
        return answer(plain(200, std::to_string(svc.clock.now())));
    }
    if (req->method != "GET") return answer(notFound());
    if (req->path == "/dev/sms") {
        auto code = lastSmsCode(svc.outbox, req->param("phone"));
        return answer(code ? plain(200, *code) : plain(404, "no code sent"));
    }
    onWorker(dbPool, respond, [req](Db& db) { return devCaptcha(db, *req); });
    return true;
}

}  // namespace

GatewayServer::GatewayServer(Service& svc) : svc_(svc) {
    const HttpLimits& l = svc.cfg.http;
    HttpOptions o;
    o.limits = l;
    o.bodyLimit = [](const std::string& type) {
        return multipartBoundary(type) || type.rfind("multipart/", 0) == 0 ? policy::kMaxBody : policy::kMaxFormBody;
    };
    o.refusal = refusal;
    o.handler = [this](std::shared_ptr<HttpRequest> req, Respond respond) {
        try {
            handle(req, std::move(respond));
        } catch (const std::exception& e) {
            respond(actResponse(failedResult(&e)));
        }
    };
    if (!svc.cfg.quiet) {
        // Path only: the query and the body may carry secrets.
        o.log = [&svc](const HttpRequest& req, int status) {
            std::string line = utcText(svc.clock.now()) + " " + req.remoteAddr + " " + req.method + " " + req.path +
                               " " + std::to_string(status) + "\n";
            std::cerr << line;
        };
    }
    http_ = std::make_unique<HttpServer>(std::move(o));
    dbPool_ = std::make_unique<WorkPool>(l.dbWorkers, l.dbQueue, svc.cfg.db);
    hashPool_ = std::make_unique<WorkPool>(l.hashWorkers, l.hashQueue);
}

GatewayServer::~GatewayServer() {
    // Each pool's jobs may hand work to the other: stop both before either goes.
    hashPool_->stop();
    dbPool_->stop();
    hashPool_.reset();
    dbPool_.reset();
    http_.reset();
}

int GatewayServer::bind() {
    int port = http_->bind(svc_.cfg.host, svc_.cfg.port);
    if (port > 0) svc_.cfg.port = port;
    return port;
}

bool GatewayServer::run() {
    http_->run();
    return true;
}

void GatewayServer::stop() { http_->stop(); }

void GatewayServer::handle(const std::shared_ptr<HttpRequest>& req, Respond respond) {
    Service& svc = svc_;
    // Limits count callers, not the front server; only its word is taken for it.
    if (!svc.cfg.proxy.empty() && req->remoteAddr == svc.cfg.proxy) {
        boost::system::error_code ec;
        auto real = boost::asio::ip::make_address(req->header("X-Real-IP"), ec);
        if (!ec) req->remoteAddr = real.to_string();
    }
    const bool get = req->method == "GET" || req->method == "HEAD";
    if (req->path == kGateway) {
        if (req->method == "POST") {
            auto ar = std::make_shared<ActRequest>();
            if (!readActRequest(*req, *ar)) return respond(envelope(400, 1, "请求格式不正确"));
            return dispatchAct(svc, {*dbPool_, *hashPool_}, ar, [respond](ActResult r) { respond(actResponse(r)); });
        }
        if (!get) return respond(notFound());
        const std::string act = req->param("act");
        if (act == "getCaptcha")
            return onWorker(*dbPool_, respond, [&svc, req](Db& db) { return captchaPicture(svc, db, *req); });
        if (act == kManifestAct) return onWorker(*dbPool_, respond, [&svc](Db&) { return manifest(svc); });
        HttpResponse r = envelope(405, 1, "请使用POST请求");
        r.headers.emplace_back("Cache-Control", "no-store");
        return respond(std::move(r));
    }
    if (devEndpoint(svc, *dbPool_, req, respond)) return;
    if (!get) return respond(notFound());

    const std::string& p = req->path;
    static const std::string images = "/apis/images/", releases = "/apis/releases/";
    if (p.rfind(images, 0) == 0 && isPictureName(std::string_view(p).substr(images.size())))
        return respond(serveFile(svc.cfg.files / "images" / p.substr(images.size()), *req));
    if (p.rfind(releases, 0) == 0 && isReleaseName(std::string_view(p).substr(releases.size())))
        return respond(serveFile(svc.cfg.files / "releases" / p.substr(releases.size()), *req));
    for (const char* page :
         {"/download.html", "/join-group.html", "/user-agreement.html", "/privacy-policy.html", "/style.css"})
        if (p == page) return respond(serveFile(svc.cfg.files / "pages" / p.substr(1), *req));
    if (p == "/") return respond(serveFile(svc.cfg.files / "pages" / "index.html", *req));
    respond(notFound());
}

}  // namespace aq::gw
