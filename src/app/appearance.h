#pragma once
// The colour scheme the user chose in the options: light, dark, or the
// system's. Kept in the local store apart from the cache, so that a new
// version does not forget it.
#include <string>
#include <string_view>

#include "store/local_store.h"

namespace aq {

inline constexpr const char* kThemeSystem = "system";

// "light", "dark" or "system"; "system" when nothing (or nothing valid) is stored.
std::string loadTheme(LocalStore& store);
// Throws std::invalid_argument for any other value.
void saveTheme(LocalStore& store, std::string_view theme);

}  // namespace aq
