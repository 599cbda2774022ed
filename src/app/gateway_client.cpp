/*
 * Carries requests to the gateway and brings the replies back to the app loop. A call gets the
 * common fields and a random query number, runs on a worker, and is judged by interpretReply;
 * tokens and flags in a good reply go into the user store before the caller hears of it. Plain
 * requests and uploads share that path through exchange. The captcha picture skips it, because its
 * body is not JSON. The session id is fetched once and then sent as a header by plain requests and
 * captcha fetches.
 */
#include "app/gateway_client.h"

#include <charconv>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <random>

#include "app/network_state.h"
#include "store/platform.h"
#include "store/user_store.h"
#include "store/clock.h"

namespace aq {

namespace {

using ordered_json = nlohmann::ordered_json;

const Toast kOfflineToast{"网络没有连接，请检查", "none", 5000};

// What the page would treat as "no reply at all".
bool isNothing(const ordered_json& j) {
    if (j.is_null()) return true;
    if (j.is_boolean()) return !j.get<bool>();
    if (j.is_number()) return j.get<double>() == 0.0;
    if (j.is_string()) return j.get_ref<const std::string&>().empty();
    // Objects and arrays count as a reply even when empty, so `{}` passes while `0`, `""` and
    // `false` do not.
    return false;
}

// The text "0" is an unset flag too, which isNothing alone would let through.
bool isFlagSet(const ordered_json& j) {
    if (isNothing(j)) return false;
    return !(j.is_string() && j.get_ref<const std::string&>() == "0");
}

// Strings come back without quotes and null as empty; other values use their JSON form, so the
// number 42 gives "42".
std::string textOf(const ordered_json& j) {
    if (j.is_string()) return j.get<std::string>();
    if (j.is_null()) return {};
    return j.dump();
}

}  // namespace

// The engine is seeded once per thread and then reused.
std::string randomQueryNumber() {
    thread_local std::mt19937_64 engine{std::random_device{}()};
    double r = std::uniform_real_distribution<double>(0.0, 1.0)(engine);
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, r);
    // to_chars writes no terminating zero, so the end of the text has to come from res.ptr.
    return std::string(buf, res.ptr);
}

std::string buildDeviceString(const std::string& deviceId, const std::string& deviceType, int width, int height,
                              const std::string& osName) {
    // With id "a1", type "pc", size 1920 by 1080 and system "Linux", the text before encoding is
    // a1||--pc(1920*1080):Linux.
    std::string text =
        deviceId + "||--" + deviceType + "(" + std::to_string(width) + "*" + std::to_string(height) + "):" + osName;
    return encodeUriComponent(text);
}

// Checks in order for a transport failure, a body that is not JSON, and an empty reply; the first
// that applies gives the error text. Here `ok` means that a reply arrived, not that the act
// succeeded, which callers read from `code`.
GatewayResult interpretReply(const HttpResponse& response) {
    GatewayResult result;
    if (auto failure = failureMessage(response); !failure.empty()) {
        result.error = failure;
        return result;
    }
    ordered_json reply = ordered_json::parse(response.body, nullptr, false);
    if (reply.is_discarded()) {
        result.error = "返回数据解析失败";
        return result;
    }
    if (isNothing(reply)) {
        result.error = "缺少数据！";
        return result;
    }
    result.ok = true;
    result.reply = std::move(reply);
    return result;
}

void adoptSessionFields(UserStore& users, const ordered_json& reply) {
    if (!reply.is_object()) return;
    if (auto it = reply.find("accessToken"); it != reply.end() && it->is_string()) {
        const auto& access = it->get_ref<const std::string&>();
        // Tokens are stored when the access token is new and not empty. A repeat of the current
        // one leaves the stored refresh token alone, even if the reply brings another.
        if (!access.empty() && access != users.get().accessToken) {
            auto refresh = reply.find("refreshToken");
            // The two tokens are replaced together; with no refresh token in the reply, an empty
            // one is stored beside the new access token.
            users.setTokens(access, refresh == reply.end() ? std::string() : textOf(*refresh));
        }
    }
    // The flag is only raised here. A reply with it missing or unset does not clear it.
    if (auto it = reply.find("haveGDReply"); it != reply.end() && isFlagSet(*it)) {
        if (!users.get().haveGDReply) users.setHaveGDReply(true);
    }
}

// Trailing slashes are cut from the base address, so "host//" becomes "host" before the gateway
// path is appended. `self_` is a shared cell pointing at this client, through which late replies
// find out whether it still exists.
GatewayClient::GatewayClient(AppLoop& loop, UserStore& users, GatewayConfig config)
    : loop_(loop), users_(users), config_(std::move(config)), self_(std::make_shared<GatewayClient*>(this)) {
    while (!config_.baseUrl.empty() && config_.baseUrl.back() == '/') config_.baseUrl.pop_back();
}

// Clears the cell, so a reply still waiting in the loop finds no client and is dropped.
GatewayClient::~GatewayClient() { *self_ = nullptr; }

std::string GatewayClient::gatewayAddress() const { return config_.baseUrl + kGatewayPath; }

std::string GatewayClient::captchaUrl() const {
    return gatewayAddress() + "?r=" + randomQueryNumber() + "&act=getCaptcha";
}

// A check supplied in the config takes the place of the built-in one.
bool GatewayClient::online() const {
    return config_.networkAvailable ? config_.networkAvailable() : networkAvailableFor(config_.baseUrl);
}

// Built on first use and kept, so later changes to the configured screen size or device id do not
// show up in it.
const std::string& GatewayClient::deviceString() {
    if (deviceString_.empty()) {
        std::string id = config_.deviceId ? config_.deviceId() : std::string();
        std::string os = config_.osName.empty() ? osName() : config_.osName;
        deviceString_ = buildDeviceString(id, config_.deviceType, config_.screenWidth, config_.screenHeight, os);
    }
    return deviceString_;
}

// Appends after the act's own fields, which keeps `act` in front. Tokens are read at the time of
// the call, so a request carries the newest ones stored.
FormFields GatewayClient::withCommonFields(FormFields fields) {
    const auto& user = users_.get();
    fields.emplace_back("accessToken", user.accessToken);
    fields.emplace_back("refreshToken", user.refreshToken);
    fields.emplace_back("ver", std::to_string(kVersionCode));
    fields.emplace_back("deviceInfo", deviceString());
    return fields;
}

// Does the HTTP work on a worker and runs `finish` on the loop. The worker uses only its own
// request and the loop pointer, not the client's members, so the loop must outlive the job.
void GatewayClient::runOnWorker(HttpRequest request, std::function<void(const HttpResponse&)> finish) {
    std::weak_ptr<GatewayClient*> self = self_;
    AppLoop* loop = &loop_;
    jobs_.start([request = std::move(request), finish = std::move(finish), self, loop]() mutable {
        HttpResponse response = performHttp(request);
        loop->post([response = std::move(response), finish = std::move(finish), self] {
            // Checked on the loop just before `finish`, because the client may have gone while the
            // request was running. When it has, the caller's callback does not run at all.
            auto alive = self.lock();
            if (alive && *alive) finish(response);
        });
    });
}

void GatewayClient::gatewayRequest(GatewayCall call, GatewayDone done) {
    // Recognised by the first field, so "act" must be in front for this to work. The call that
    // asks for a session id is sent without the sessionid header; others send the text "null"
    // until an id is known.
    bool isSessionCall =
        !call.data.empty() && call.data.front().first == "act" && call.data.front().second == "getSessionID";
    HttpRequest request;
    request.url = gatewayAddress() + "?r=" + randomQueryNumber();
    request.headers = {"X-Requested-With: XMLHttpRequest", "Accept: application/json",
                       "Content-Type: application/x-www-form-urlencoded; charset=UTF-8"};
    if (!isSessionCall) request.headers.push_back("sessionid: " + (sessionId_.empty() ? "null" : sessionId_));
    request.body = formEncode(withCommonFields(std::move(call.data)));

    if (!online()) {
        if (call.showMyToast) call.showMyToast(kOfflineToast);
        // Posted rather than called directly, so `done` runs after gatewayRequest has returned, as
        // it does with a real reply.
        loop_.post([done = std::move(done)] { done({false, {}, "网络没有连接"}); });
        return;
    }
    exchange(std::move(request), call.loadingTitle, std::move(call.showMyToast), std::move(done));
}

void GatewayClient::exchange(HttpRequest request, const std::string& loadingTitle, ToastFn toast, GatewayDone done) {
    // Needs both a title and a toast function; the same flag later decides whether there is a
    // loading toast to hide.
    bool loading = !loadingTitle.empty() && toast;
    if (loading) toast(Toast::loading(loadingTitle));
    // Holding `this` relies on runOnWorker, which skips the callback once the client is gone.
    runOnWorker(std::move(request),
                [this, loading, toast = std::move(toast), done = std::move(done)](const HttpResponse& response) {
                    if (loading) toast(Toast::hidden());
                    GatewayResult result = interpretReply(response);
                    // Comes before `done`, so a request started from inside `done` already carries
                    // the new tokens.
                    if (result.ok) adoptSessionFields(users_, result.reply);
                    done(result);
                });
}

void GatewayClient::gatewayUpload(GatewayUploadCall call, GatewayDone done) {
    HttpRequest request;
    request.url = gatewayAddress() + "?r=" + randomQueryNumber();
    request.headers = {"Authorization: bearer "};
    request.multipart = true;
    request.fields = withCommonFields(std::move(call.formData));
    std::string fileName = std::filesystem::path(call.filePath).filename().string();
    // A path that ends in a separator has no file name, so one is made from the clock, such as
    // file-1234 at 1234 ms.
    if (fileName.empty()) {
        auto ms = systemMs();
        fileName = "file-" + std::to_string(ms);
    }
    request.file = {call.name, call.filePath, fileName};

    // Uploads go out even when the network looks down; the toast only warns.
    if (!online() && call.showMyToast) call.showMyToast(kOfflineToast);
    exchange(std::move(request), call.loadingTitle, std::move(call.showMyToast), std::move(done));
}

// Returns before the id is there: it arrives with a later turn of the loop. `from` is used only in
// the log line, and is copied because the view may not last until the reply.
void GatewayClient::ensureSessionId(std::string_view from) {
    if (!sessionId_.empty()) return;
    std::string caller(from);
    gatewayRequest({{{"act", "getSessionID"}}, {}, {}}, [this, caller](const GatewayResult& r) {
        // A failure leaves the id empty, so the next call asks again.
        if (!r.ok) {
            std::clog << "获取sessionid失败(" << caller << ")：" << r.error << '\n';
            return;
        }
        const auto& reply = r.reply;
        if (reply.is_object() && reply.contains("data") && reply["data"].is_object()) {
            const auto& data = reply["data"];
            // Null, an empty string, 0 and false are not taken as an id; a numeric id is stored as
            // its text.
            if (auto it = data.find("session_id"); it != data.end() && !isNothing(*it)) sessionId_ = textOf(*it);
        }
    });
}

// Hands over either the body with an empty error, or an empty picture with the failure text. The
// body goes through as raw bytes, without interpretReply, and no toast is shown.
void GatewayClient::fetchCaptcha(std::function<void(std::string picture, std::string error)> done) {
    HttpRequest request;
    request.method = "GET";
    request.url = captchaUrl();
    request.headers = {"sessionid: " + (sessionId_.empty() ? std::string("null") : sessionId_)};
    runOnWorker(std::move(request), [done = std::move(done)](const HttpResponse& response) {
        std::string failure = failureMessage(response);
        if (!failure.empty()) return done({}, failure);
        done(response.body, {});
    });
}

}  // namespace aq
