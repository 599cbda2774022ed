#pragma once
// Asks where to save a file, with the system's own dialog.
#include <functional>
#include <string>

#include <gtk/gtk.h>

namespace aq {

// Without blocking; `chosen` gets the path (ending in `extension`, added when
// the user left it off), or "" when the user cancelled.
void chooseSavePath(GtkWindow* parent, const std::string& suggestedName, const std::string& extension,
                    std::function<void(std::string)> chosen);

}  // namespace aq
