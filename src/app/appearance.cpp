#include "app/appearance.h"

#include <stdexcept>

namespace aq {

namespace {

constexpr const char* kThemeKey = "theme";

bool known(std::string_view t) { return t == "light" || t == "dark" || t == kThemeSystem; }

}  // namespace

std::string loadTheme(LocalStore& store) {
    std::string t = store.get(kThemeKey);
    return known(t) ? t : kThemeSystem;
}

void saveTheme(LocalStore& store, std::string_view theme) {
    if (!known(theme)) throw std::invalid_argument("the theme must be light, dark or system");
    store.set(kThemeKey, theme);
}

}  // namespace aq
