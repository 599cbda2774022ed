#pragma once
// Fixed product identity and the few settings the host reads at start.
#include <filesystem>
#include <string>
#include <string_view>

#include "store/product.h"

namespace aq {

inline constexpr std::string_view kIdentifier = "com.qorvex.x64";

// The service's base address: AQUALITH_SERVICE_URL when set, else the build setting.
std::string serviceBaseUrl();

// The host name of an http(s) address ("" when there is none).
std::string hostNameOf(std::string_view url);

// "Aqualith（<host name of the service>）"
std::string windowTitle(std::string_view serviceUrl);

// The update endpoint: the gateway address with the updater's manifest act.
std::string updateEndpoint(std::string_view serviceUrl);

// The minisign public key of update packages: AQUALITH_UPDATE_PUBKEY when
// set, else the build setting ("" when neither gives one).
std::string updatePublicKey();

// Where updates are installed: AQUALITH_INSTALL_DIR when set (absolute),
// else ~/.local/lib/aqualith.
std::filesystem::path installRoot();

}  // namespace aq
