#pragma once
// Text from users shown on an operator's terminal: control characters would
// move the cursor, clear the screen or forge lines, so they are shown escaped.
#include <string>
#include <string_view>

namespace aq::gw {

// C0 controls and DEL as \xNN, C1 controls (U+0080-U+009F) as \uNNNN, and a
// backslash doubled so the escapes cannot be forged either.
std::string escapeControls(std::string_view text);

}  // namespace aq::gw
