#include "host/permissions.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "app/commands.h"

namespace aq {

namespace {

constexpr std::array<std::string_view, 5> kNamespaces = {"window.", "opener.", "updater.", "process.", "file."};

constexpr std::string_view kGranted[] = {
    // window: the operations
    "window.setSize",
    "window.center",
    "window.show",
    "window.hide",
    "window.startDragging",
    // window: read-only queries
    "window.scaleFactor",
    "window.innerSize",
    "window.outerSize",
    "window.innerPosition",
    "window.outerPosition",
    "window.currentMonitor",
    "window.availableMonitors",
    "window.cursorPosition",
    "window.theme",
    "window.title",
    "window.isVisible",
    "window.isMaximized",
    "window.isMinimized",
    "window.isFullscreen",
    "window.isFocused",
    "window.isDecorated",
    "window.isResizable",
    "window.isMaximizable",
    "window.isClosable",
    // opener
    "opener.openUrl",
    "opener.revealItemInDir",
    // updater
    "updater.check",
    "updater.download",
    "updater.install",
    "updater.downloadAndInstall",
    // files through the desktop's chooser: the user picks every path
    "file.save",
    "file.openText",
};

std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

}  // namespace

bool isHostOperation(std::string_view command) {
    return std::any_of(kNamespaces.begin(), kNamespaces.end(),
                       [&](std::string_view ns) { return command.starts_with(ns); });
}

bool hostOperationGranted(std::string_view command) {
    return std::find(std::begin(kGranted), std::end(kGranted), command) != std::end(kGranted);
}

void checkHostPermission(std::string_view command) {
    if (isHostOperation(command) && !hostOperationGranted(command))
        throw CommandError(std::string(command) + " not allowed");
}

bool openerUrlAllowed(std::string_view url) {
    std::string head = lower(url.substr(0, 8));
    if (head.starts_with("mailto:") || head.starts_with("tel:")) return url.size() > head.find(':') + 1;
    if (head.starts_with("http://")) return url.size() > 7;
    if (head.starts_with("https://")) return url.size() > 8;
    return false;
}

}  // namespace aq
