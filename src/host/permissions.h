#pragma once
// What the page may ask of the host. Commands outside the host namespaces
// (window, opener, updater, process) are the core's and pass untouched.
#include <string_view>

namespace aq {

bool isHostOperation(std::string_view command);
bool hostOperationGranted(std::string_view command);

// Throws CommandError for a host operation that is not granted.
void checkHostPermission(std::string_view command);

// mailto:, tel:, http:// and https:// only (scheme case-insensitive).
bool openerUrlAllowed(std::string_view url);

}  // namespace aq
