// libFuzzer target: the names of update package entries. Whatever is
// accepted stays under the install folder and reads the same when judged again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/package_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string name(reinterpret_cast<const char*>(data), size);
    const auto path = aq::packageEntryPath(name);
    if (!path) return 0;
    if (!path->empty()) {
        if (path->front() == '/' || path->back() == '/') __builtin_trap();
        std::size_t start = 0;
        while (start <= path->size()) {
            std::size_t slash = path->find('/', start);
            if (slash == std::string::npos) slash = path->size();
            const std::string part = path->substr(start, slash - start);
            if (part.empty() || part == "." || part == "..") __builtin_trap();
            start = slash + 1;
        }
        if (aq::packageEntryPath(*path) != path) __builtin_trap();
    }
    if (path->find('\0') != std::string::npos) __builtin_trap();
    return 0;
}
