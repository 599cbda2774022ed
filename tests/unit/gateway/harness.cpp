/*
 * Runs the service and its HTTP server inside the test process and gives the tests short calls for
 * the client's requests. The constructor builds the store, the service and the server, then serves
 * from a background thread; the destructor undoes this in reverse. Most helpers go through act,
 * which posts a form and parses the JSON reply, while captcha and smsCode read their secrets back
 * from the /dev endpoints and so need the dev option. Only count and advance reach past HTTP into
 * the service.
 */
#include "harness.h"

#include <unistd.h>

#include <atomic>

#include "gateway/crypto.h"
#include "gateway/web_data.h"
#include "pg_cluster.h"

namespace aq::gw::test {

std::filesystem::path makeTempDir(const std::string& tag) {
    // The process id keeps parallel test programs apart and the counter keeps folders within one
    // program apart. A folder left by an earlier process with the same id is cleared first.
    static std::atomic<int> n{0};
    auto dir = std::filesystem::temp_directory_path() /
               ("aq-gw-" + tag + "-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

Json sampleReferenceItems() {
    // nlohmann turns a brace list of pairs that start with strings into an object, so the rows are
    // spelled as Json::array to stay arrays.
    return {{"datebase_pipe",
             Json::array({Json::array({1, "PP-R", "S5", 20, 16.2}), Json::array({2, "PP-R", "S5", 25, 20.4})})},
            {"datebase_density", Json::array({Json::array({4, "1000.0"})})},
            {"calcbook_01001", "%E8%AE%A1%E7%AE%97%E4%B9%A6"}};
}

Gateway::Gateway(Options o) : dir_(makeTempDir("srv")) {
    Config c;
    c.host = "127.0.0.1";
    // Port 0 lets the system choose; bind returns the number actually taken.
    c.port = 0;
    c.db = freshStore(dir_);
    c.outbox = dir_ / "sms-outbox.log";
    c.data = dir_;
    c.files = o.files.empty() ? std::filesystem::path(AQ_SERVICE_FILES) : o.files;
    c.dev = o.dev;
    c.proxy = o.proxy;
    c.quiet = true;
    if (o.http) c.http = *o.http;
    svc_ = std::make_unique<Service>(c);
    // Set before the server thread starts, so no request can see the data half written.
    svc_->refData = serialiseReferenceData(sampleReferenceItems());
    server_ = std::make_unique<GatewayServer>(*svc_);
    port_ = server_->bind();
    // Thrown while no thread is running yet; unwinding over a joinable std::thread would terminate
    // the program.
    if (port_ <= 0) throw std::runtime_error("cannot bind a loopback port");
    thread_ = std::thread([this] { server_->run(); });
}

Gateway::~Gateway() {
    // stop makes run return, and only then can the join finish. The server refers to the service
    // and so goes first, and both are gone before their folder is deleted.
    server_->stop();
    thread_.join();
    server_.reset();
    svc_.reset();
    std::filesystem::remove_all(dir_);
}

// Names and values are both escaped, so a plus in a password travels as %2B and is not read back
// as a space.
static std::string formBody(const Fields& fields) {
    std::string body;
    for (const auto& [k, v] : fields) {
        if (!body.empty()) body += '&';
        body += httplib::detail::encode_query_param(k) + "=" + httplib::detail::encode_query_param(v);
    }
    return body;
}

Json Gateway::act(const std::string& act, const Fields& fields, const std::string& session) {
    Fields all{{"act", act}};
    all.insert(all.end(), fields.begin(), fields.end());
    all.emplace_back("ver", "18");
    // The value is already percent-encoded and formBody encodes it again, so %7C is sent as %257C.
    all.emplace_back("deviceInfo", "1734%7C%7C--PC(1920*1080)%3ALinux");
    httplib::Headers h{{"X-Requested-With", "XMLHttpRequest"}, {"Accept", "application/json"}};
    // Only getSessionID goes out without the header; other acts without a session send the text
    // "null".
    if (act != "getSessionID") h.emplace("sessionid", session.empty() ? "null" : session);
    auto res = postRaw(formBody(all), "application/x-www-form-urlencoded; charset=UTF-8", h);
    if (!res) throw std::runtime_error("no reply to " + act);
    // Any status but 200 throws, so a test that expects an HTTP error has to use postRaw or get.
    if (res->status != 200) throw std::runtime_error(act + " answered HTTP " + std::to_string(res->status));
    return Json::parse(res->body);
}

httplib::Result Gateway::postRaw(const std::string& body, const std::string& contentType,
                                 const httplib::Headers& headers) {
    httplib::Client cli("127.0.0.1", port_);
    cli.set_read_timeout(30, 0);
    return cli.Post("/apis/api_gateway.php?r=0.5", headers, body, contentType);
}

Json Gateway::upload(const std::string& act, const Fields& fields, const std::string& fileName,
                     const std::string& fileBytes, const std::string& fileType) {
    // An empty file name and type mark an item as a plain field; the file itself goes last.
    httplib::MultipartFormDataItems items{{"act", act, "", ""}};
    for (const auto& [k, v] : fields) items.push_back({k, v, "", ""});
    items.push_back({"ver", "18", "", ""});
    items.push_back({"file", fileBytes, fileName, fileType});
    httplib::Client cli("127.0.0.1", port_);
    cli.set_read_timeout(30, 0);
    auto res = cli.Post("/apis/api_gateway.php?r=0.25", {{"Authorization", "bearer "}}, items);
    if (!res) throw std::runtime_error("no reply to upload " + act);
    // Unlike act, a refused upload comes back as an object with the status and body, so that tests
    // can check it.
    if (res->status != 200) return Json{{"http", res->status}, {"body", res->body}};
    return Json::parse(res->body);
}

httplib::Result Gateway::get(const std::string& path, const httplib::Headers& headers) {
    httplib::Client cli("127.0.0.1", port_);
    cli.set_read_timeout(30, 0);
    return cli.Get(path, headers);
}

std::string Gateway::session() { return act("getSessionID")["data"]["session_id"].get<std::string>(); }

std::string Gateway::captcha(const std::string& session) {
    // Fetching the picture is what issues the captcha, so it must come before its text is read.
    auto pic = get("/apis/api_gateway.php?r=0.7&act=getCaptcha", {{"sessionid", session}});
    if (!pic || pic->status != 200) throw std::runtime_error("no captcha picture");
    auto text = get("/dev/captcha?sessionid=" + session);
    if (!text || text->status != 200) throw std::runtime_error("no captcha text");
    return text->body;
}

std::string Gateway::smsCode(const std::string& phone) {
    auto res = get("/dev/sms?phone=" + phone);
    if (!res || res->status != 200) throw std::runtime_error("no SMS code for " + phone);
    return res->body;
}

void Gateway::advance(int64_t seconds) { svc_->clock.advance(seconds); }

// One session and one captcha carry both steps, and a refusal at either throws with the full
// reply. The phone has then just been sent a code, so a test that wants another must first advance
// past 60 seconds.
Account Gateway::registerUser(const std::string& phone, const std::string& password, const std::string& inviteCode) {
    std::string s = session();
    std::string cap = captcha(s);
    Json sent = act("sendPhoneCode", {{"phone", phone}, {"codeCaptcha", cap}}, s);
    if (sent["code"] != 0) throw std::runtime_error("sendPhoneCode: " + sent.dump());
    Fields f{{"username", phone}, {"password", password}, {"codeCaptcha", cap}, {"codePhone", smsCode(phone)}};
    if (!inviteCode.empty()) f.emplace_back("YQCode", inviteCode);
    Json reg = act("regNewUser", f, s);
    if (reg["code"] != 0) throw std::runtime_error("regNewUser: " + reg.dump());
    return {phone, password, reg["accessToken"], reg["refreshToken"], reg["user"]["uid"]};
}

Json Gateway::login(const std::string& phone, const std::string& password, const std::string& session,
                    const std::string& captcha) {
    // Takes the password as typed and sends its MD5 hex, as the service expects.
    return act("loginByPass", {{"username", phone}, {"password", md5Hex(password)}, {"codeCaptcha", captcha}}, session);
}

int64_t Gateway::count(const std::string& table) {
    std::lock_guard lock(svc_->mu);
    // Table names come from the tests themselves.
    auto st = svc_->db.prepare("SELECT count(*) FROM " + table);
    return st.step() ? st.i64(0) : -1;
}

Fields withTokens(Fields f, const Account& a) {
    f.emplace_back("accessToken", a.access);
    f.emplace_back("refreshToken", a.refresh);
    return f;
}

std::string png(size_t size) {
    std::string b = "\x89PNG\r\n\x1a\n";
    // The size never falls below the signature: png(3) gives its 8 bytes, and png(64) adds 56
    // bytes of filler.
    b.resize(std::max(size, b.size()), 'x');
    return b;
}

}  // namespace aq::gw::test
