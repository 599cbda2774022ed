#pragma once
// The script the desktop host puts into the page before the page's own code:
// it defines the global `aqualithHost` object.
#include <string_view>

namespace aq {

// Name of the web view's script message handler the script talks to.
inline constexpr std::string_view kBridgeHandlerName = "aqualith";

// The attribute that makes an element a handle for moving the window.
inline constexpr std::string_view kDragRegionAttribute = "data-aq-drag-region";

// Where the script lies in the page files.
inline constexpr std::string_view kBridgeScriptAsset = "/desktop-bridge.js";

std::string_view hostBridgeScript();

}  // namespace aq
