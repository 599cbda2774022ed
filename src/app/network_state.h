#pragma once
// The platform's "network type" question, reduced to: can the service be reached at all?
#include <string_view>

namespace aq {

// True when the host part of `url` is a loopback name or address.
bool isLoopbackUrl(std::string_view url);

// A loopback service needs no network; anything else needs an interface that is up.
bool networkAvailableFor(std::string_view serviceUrl);

}  // namespace aq
