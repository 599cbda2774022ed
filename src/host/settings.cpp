#include "host/settings.h"

#include "host/launcher.h"

#include <cstdlib>

#ifndef AQ_SERVICE_URL_DEFAULT
#define AQ_SERVICE_URL_DEFAULT "http://127.0.0.1:8787"
#endif

#ifndef AQ_UPDATE_PUBKEY_DEFAULT
#define AQ_UPDATE_PUBKEY_DEFAULT ""
#endif

namespace aq {

std::string serviceBaseUrl() {
    const char* env = std::getenv("AQUALITH_SERVICE_URL");
    if (env && *env) return env;
    return AQ_SERVICE_URL_DEFAULT;
}

std::string hostNameOf(std::string_view url) {
    auto scheme = url.find("://");
    if (scheme == std::string_view::npos) return {};
    std::string_view rest = url.substr(scheme + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (auto at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
    if (!rest.empty() && rest[0] == '[') {
        auto close = rest.find(']');
        return close == std::string_view::npos ? std::string() : std::string(rest.substr(1, close - 1));
    }
    return std::string(rest.substr(0, rest.find(':')));
}

std::string windowTitle(std::string_view serviceUrl) {
    return std::string(kProductName) + "（" + hostNameOf(serviceUrl) + "）";
}

std::string updateEndpoint(std::string_view serviceUrl) {
    return std::string(serviceUrl) + "/apis/api_gateway.php?act=updateManifest";
}

std::string updatePublicKey() {
    const char* env = std::getenv("AQUALITH_UPDATE_PUBKEY");
    if (env && *env) return env;
    return AQ_UPDATE_PUBKEY_DEFAULT;
}

std::filesystem::path installRoot() { return defaultInstallRoot(); }

}  // namespace aq
