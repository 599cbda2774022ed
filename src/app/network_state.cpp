/*
 * Decides whether the service can be reached at all by taking the host out of its URL and, unless
 * that host is loopback, asking whether a network interface is up.
 */
#include "app/network_state.h"

#include <arpa/inet.h>

#include <cctype>
#include <string>

#include "store/platform.h"

namespace aq {

namespace {

std::string_view hostOf(std::string_view url) {
    auto scheme = url.find("://");
    if (scheme != std::string_view::npos) url.remove_prefix(scheme + 3);
    // The path, query and fragment go first, so that an '@' or ':' inside them is not taken for
    // user info or a port. "user:pw@host:8080/a" becomes "host".
    url = url.substr(0, url.find_first_of("/?#"));
    if (auto at = url.rfind('@'); at != std::string_view::npos) url.remove_prefix(at + 1);
    if (!url.empty() && url.front() == '[') {
        auto close = url.find(']');
        return close == std::string_view::npos ? url.substr(1) : url.substr(1, close - 1);
    }
    return url.substr(0, url.find(':'));
}

}  // namespace

bool isLoopbackUrl(std::string_view url) {
    std::string host(hostOf(url));
    for (auto& ch : host) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (host == "localhost" || host == "::1") return true;
    in_addr v4{};
    return inet_pton(AF_INET, host.c_str(), &v4) == 1 && (ntohl(v4.s_addr) >> 24) == 127;
}

bool networkAvailableFor(std::string_view serviceUrl) { return isLoopbackUrl(serviceUrl) || anyNetworkInterfaceUp(); }

}  // namespace aq
