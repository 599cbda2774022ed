#include "host/bridge_script.h"

#include <stdexcept>
#include <string>

#include "host/assets.h"

namespace aq {

std::string_view hostBridgeScript() {
    static const std::string script = [] {
        auto text = loadAsset(kBridgeScriptAsset);
        if (!text) throw std::logic_error("the desktop bridge script is missing from the page files");
        return *text;
    }();
    return script;
}

}  // namespace aq
