#include "gateway/server.h"

#include <fstream>
#include <iostream>
#include <sstream>

#include "gateway/captcha.h"
#include "gateway/clock.h"
#include "gateway/crypto.h"
#include "gateway/dispatch.h"
#include "gateway/policy.h"
#include "gateway/sessions.h"
#include "gateway/updates.h"
#include "gateway/validate.h"

namespace aq::gw {
namespace {

const char* const kJson = "application/json; charset=utf-8";

bool isLoopback(const std::string& addr) {
  return addr == "127.0.0.1" || addr == "::1" || addr == "::ffff:127.0.0.1";
}

void sendEnvelope(httplib::Response& res, int status, int code, const std::string& msg) {
  Reply r;
  r.code = code;
  r.msg = msg;
  res.status = status;
  res.set_content(r.body(), kJson);
}

std::string contentType(const std::filesystem::path& p) {
  const std::string ext = p.extension().string();
  if (ext == ".png") return "image/png";
  if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
  if (ext == ".html") return "text/html; charset=utf-8";
  if (ext == ".css") return "text/css; charset=utf-8";
  if (ext == ".json") return kJson;
  if (ext == ".txt" || ext == ".minisig" || ext == ".sig") return "text/plain; charset=utf-8";
  return "application/octet-stream";
}

// Names come from a strict pattern in the route, so they cannot leave the folder.
void serveFile(httplib::Response& res, const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) {
    res.status = 404;
    res.set_content("Not Found", "text/plain");
    return;
  }
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  res.set_content(s.str(), contentType(file));
}

// Read through a content reader: the library's own form parsing stops at 8 KB,
// far below a work order of 2000 Chinese characters.
bool readRequest(const httplib::Request& req, const httplib::ContentReader& reader,
                 ActRequest& ar, bool& tooLarge) {
  ar.address = req.remote_addr;
  ar.sessionId = req.get_header_value("sessionid");
  tooLarge = false;
  if (req.is_multipart_form_data()) {
    std::vector<httplib::MultipartFormData> parts;
    bool read = reader(
        [&](const httplib::MultipartFormData& part) {
          parts.push_back(part);
          return true;
        },
        [&](const char* data, size_t n) {
          parts.back().content.append(data, n);
          return true;
        });
    if (!read) return false;
    for (auto& part : parts) {
      if (part.name == "file") {
        if (!ar.file) ar.file = Upload{part.filename, part.content_type, std::move(part.content)};
      } else {
        ar.form.emplace(part.name, std::move(part.content));
      }
    }
    return true;
  }
  std::string body;
  bool read = reader([&](const char* data, size_t n) {
    if (body.size() + n > policy::kMaxFormBody) tooLarge = true;
    if (!tooLarge) body.append(data, n);
    return true;
  });
  if (!read || tooLarge) return read;
  httplib::Params params;
  httplib::detail::parse_query_text(body, params);
  for (const auto& [k, v] : params) ar.form.emplace(k, v);
  return true;
}

}  // namespace

GatewayServer::GatewayServer(Service& svc) : svc_(svc) { routes(); }

int GatewayServer::bind() {
  int port = svc_.cfg.port == 0 ? http_.bind_to_any_port(svc_.cfg.host)
                                : (http_.bind_to_port(svc_.cfg.host, svc_.cfg.port)
                                       ? svc_.cfg.port
                                       : -1);
  if (port > 0) svc_.cfg.port = port;
  return port;
}

bool GatewayServer::run() { return http_.listen_after_bind(); }
void GatewayServer::stop() { http_.stop(); }

void GatewayServer::routes() {
  Service& svc = svc_;
  http_.set_payload_max_length(policy::kMaxBody);
  // Headers and body go out in separate writes; without this, delayed ACKs
  // hold every reply for about 40 ms.
  http_.set_tcp_nodelay(true);
  // Idle keep-alive connections each hold a worker; leave room for active ones.
  http_.new_task_queue = [] { return new httplib::ThreadPool(32); };
  http_.set_read_timeout(10, 0);
  http_.set_write_timeout(10, 0);
  http_.set_keep_alive_timeout(5);

  if (!svc.cfg.quiet) {
    // Path only: the query and the body may carry secrets.
    http_.set_logger([&svc](const httplib::Request& req, const httplib::Response& res) {
      std::string line = utcText(svc.clock.now()) + " " + req.remote_addr + " " + req.method +
                         " " + req.path + " " + std::to_string(res.status) + "\n";
      std::cerr << line;
    });
  }
  http_.set_exception_handler([](const httplib::Request&, httplib::Response& res,
                                 std::exception_ptr ep) {
    try {
      std::rethrow_exception(ep);
    } catch (const std::exception& e) {
      std::cerr << "error: " << e.what() << "\n";
    } catch (...) {
      std::cerr << "error: unknown\n";
    }
    sendEnvelope(res, 500, 1, "服务器内部错误");
  });
  http_.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (!res.body.empty()) return;
    if (res.status == 413) sendEnvelope(res, 413, 1, "上传的数据过大");
    else if (res.status == 404) res.set_content("Not Found", "text/plain");
  });

  const std::string gateway = "/apis/api_gateway.php";
  http_.Post(gateway, [&svc](const httplib::Request& req, httplib::Response& res,
                             const httplib::ContentReader& reader) {
    bool tooLarge = false;
    ActRequest ar;
    if (!readRequest(req, reader, ar, tooLarge)) {
      if (res.status == 413) return sendEnvelope(res, 413, 1, "上传的数据过大");
      return sendEnvelope(res, 400, 1, "请求格式不正确");
    }
    if (tooLarge) return sendEnvelope(res, 413, 1, "上传的数据过大");
    ActResult r = dispatchAct(svc, ar.field("act"), ar);
    res.status = r.status;
    res.set_header("Cache-Control", "no-store");
    res.set_content(r.body, kJson);
  });

  http_.Get(gateway, [&svc](const httplib::Request& req, httplib::Response& res) {
    const std::string act = req.get_param_value("act");
    res.set_header("Cache-Control", "no-store");
    if (act == "getCaptcha") {
      std::string answer;
      std::string sessionHash;
      {
        std::lock_guard lock(svc.mu);
        Transaction tx(svc.db);
        auto sess = findSession(svc.db, req.get_header_value("sessionid"), svc.clock.now());
        if (!sess) return sendEnvelope(res, 403, 1, "会话无效，请重新打开登录页");
        answer = issueCaptcha(svc.db, *sess, svc.clock.now());
        tx.commit();
        sessionHash = *sess;
      }
      if (svc.cfg.dev) {
        std::lock_guard lock(svc.devMu);
        svc.devCaptchaBySession[sessionHash] = answer;
        svc.devLastCaptcha = answer;
      }
      res.set_content(drawCaptcha(answer), "image/png");
      return;
    }
    if (act == kManifestAct) {
      auto m = releaseManifest(svc);
      if (!m) {
        res.status = 204;
        return;
      }
      res.set_content(m->dump(), kJson);
      return;
    }
    sendEnvelope(res, 405, 1, "请使用POST请求");
  });

  http_.Get(R"(/apis/images/([A-Za-z0-9_-]+\.(png|jpg)))",
            [&svc](const httplib::Request& req, httplib::Response& res) {
              serveFile(res, svc.cfg.files / "images" / req.matches[1].str());
            });
  http_.Get(R"(/apis/releases/([A-Za-z0-9][A-Za-z0-9._-]*))",
            [&svc](const httplib::Request& req, httplib::Response& res) {
              serveFile(res, svc.cfg.files / "releases" / req.matches[1].str());
            });
  http_.Get(R"(/(|download\.html|user-agreement\.html|privacy-policy\.html|style\.css))",
            [&svc](const httplib::Request& req, httplib::Response& res) {
              std::string name = req.matches[1].str();
              serveFile(res, svc.cfg.files / "pages" / (name.empty() ? "index.html" : name));
            });

  // Test endpoints: only with --dev and only for this machine.
  auto devAllowed = [&svc](const httplib::Request& req, httplib::Response& res) {
    if (svc.cfg.dev && isLoopback(req.remote_addr)) return true;
    res.status = 404;
    res.set_content("Not Found", "text/plain");
    return false;
  };
  http_.Get("/dev/sms", [&svc, devAllowed](const httplib::Request& req, httplib::Response& res) {
    if (!devAllowed(req, res)) return;
    std::lock_guard lock(svc.devMu);
    auto it = svc.devSmsByPhone.find(req.get_param_value("phone"));
    if (it == svc.devSmsByPhone.end()) {
      res.status = 404;
      return res.set_content("no code sent", "text/plain");
    }
    res.set_content(it->second, "text/plain");
  });
  http_.Get("/dev/captcha", [&svc, devAllowed](const httplib::Request& req, httplib::Response& res) {
    if (!devAllowed(req, res)) return;
    std::lock_guard lock(svc.devMu);
    std::string text;
    if (req.has_param("sessionid")) {
      auto it = svc.devCaptchaBySession.find(secretDigest(req.get_param_value("sessionid")));
      if (it != svc.devCaptchaBySession.end()) text = it->second;
    } else {
      text = svc.devLastCaptcha;
    }
    if (text.empty()) {
      res.status = 404;
      return res.set_content("no captcha issued", "text/plain");
    }
    res.set_content(text, "text/plain");
  });
  http_.Post("/dev/clock", [&svc, devAllowed](const httplib::Request& req, httplib::Response& res) {
    if (!devAllowed(req, res)) return;
    auto s = parseCount(req.get_param_value("advance"), 9);
    if (!s) {
      res.status = 400;
      return res.set_content("advance=SECONDS", "text/plain");
    }
    svc.clock.advance(*s);
    res.set_content(std::to_string(svc.clock.now()), "text/plain");
  });
}

}  // namespace aq::gw
