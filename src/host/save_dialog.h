#pragma once
// Asks where to save a file, with the system's own dialog: books and project files alike.
#include <functional>
#include <string>

#include <gtk/gtk.h>

namespace aq {

// Without blocking; `chosen` gets the path, or "" when the user cancelled. The
// path ends in the suggested name's extension, added when the user left it off.
void chooseSavePath(GtkWindow* parent, const std::string& title, const std::string& suggestedName,
                    std::function<void(std::string)> chosen);

// The chooser's filter for files ending in `extension`; a project file also
// gets "所有文件", as a copy from another machine may have lost its name.
void addFileFilter(GtkFileChooser* chooser, const std::string& extension);

}  // namespace aq
