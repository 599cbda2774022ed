#pragma once
// The program's one road to the service gateway: request building, the reply
// envelope, session id and tokens, and the failure texts. Every function here
// runs on the app thread; the HTTP exchange itself runs on a worker thread
// and its completion is posted back through the AppLoop.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/app_loop.h"
#include "app/http_transport.h"
#include "store/cache.h"
#include "tools/events.h"
#include "tools/toast.h"

namespace aq {

class UserStore;

inline constexpr const char* kGatewayPath = "/apis/api_gateway.php";

struct GatewayConfig {
    std::string baseUrl;  // origin of the service, without a trailing "/"
    std::string deviceType = "PC";
    int screenWidth = 0;  // logical pixels
    int screenHeight = 0;
    std::string osName;                      // empty: the running system's name and architecture
    std::function<std::string()> deviceId;   // the persisted device identifier
    std::function<bool()> networkAvailable;  // empty: networkAvailableFor(baseUrl)
};

struct GatewayCall {
    FormFields data;           // `act` first, then the act's own fields
    std::string loadingTitle;  // empty: no loading toast
    ToastFn showMyToast;       // empty: no toast at all
};

struct GatewayUploadCall {
    FormFields formData;
    std::string filePath;
    std::string name = "file";
    std::string fileType = "image";
    std::string loadingTitle;
    ToastFn showMyToast;
};

// Either the parsed reply envelope (whatever its code) or one failure text.
struct GatewayResult {
    bool ok = false;
    nlohmann::ordered_json reply;
    std::string error;
};
using GatewayDone = std::function<void(const GatewayResult&)>;

class GatewayClient {
public:
    // `loop` and `users` must outlive the client.
    GatewayClient(AppLoop& loop, UserStore& users, GatewayConfig config);
    ~GatewayClient();
    GatewayClient(const GatewayClient&) = delete;
    GatewayClient& operator=(const GatewayClient&) = delete;

    void gatewayRequest(GatewayCall call, GatewayDone done);
    void gatewayUpload(GatewayUploadCall call, GatewayDone done);

    // `from` names the caller ("app", "login") for the log only.
    void ensureSessionId(std::string_view from);
    const std::string& sessionId() const { return sessionId_; }

    std::string gatewayAddress() const;
    std::string captchaUrl() const;
    // GET of the captcha picture with only the `sessionid` header;
    // done(picture bytes, failure text), the text empty on success.
    void fetchCaptcha(std::function<void(std::string picture, std::string error)> done);

    // The `deviceInfo` value: built on first use, then reused for the run.
    const std::string& deviceString();

    AppLoop& loop() { return loop_; }
    UserStore& users() { return users_; }

private:
    bool online() const;
    FormFields withCommonFields(FormFields fields);
    void runOnWorker(HttpRequest request, std::function<void(const HttpResponse&)> finish);
    // Shows the loading toast, sends, then hides it and adopts the reply's session fields.
    void exchange(HttpRequest request, const std::string& loadingTitle, ToastFn toast, GatewayDone done);

    AppLoop& loop_;
    UserStore& users_;
    GatewayConfig config_;
    std::string sessionId_;
    std::string deviceString_;
    std::shared_ptr<GatewayClient*> self_;  // completions posted after destruction see null
    BackgroundJobs jobs_;                   // last: joined before the rest goes away
};

// Step 7 of every call: the failure text of the exchange, or the envelope.
GatewayResult interpretReply(const HttpResponse& response);
// Keeps what a reply hands back: rotated tokens, the work-order reply flag.
void adoptSessionFields(UserStore& users, const nlohmann::ordered_json& reply);

// A fresh random number in [0, 1) as shortest decimal text.
std::string randomQueryNumber();
// The device identifier, "||", "--TYPE(w*h):os", then URI-component encoded.
std::string buildDeviceString(const std::string& deviceId, const std::string& deviceType, int width, int height,
                              const std::string& osName);

}  // namespace aq
