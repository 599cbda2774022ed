#include "app/held_pictures.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "app/gongdan.h"
#include "store/platform.h"
#include "store/clock.h"

namespace aq {

namespace {

// The name as the service will see it: one path segment, no control
// characters or quotes that could bend the multipart header.
std::string safeName(const std::string& given) {
    std::string out;
    for (char c : pictureFileName(given)) {
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || c == '"') continue;
        out += c;
    }
    if (out == "." || out == "..") out.clear();
    return out;
}

}  // namespace

HeldPictures::HeldPictures(std::filesystem::path root) : root_(std::move(root)) {}

HeldPictures::~HeldPictures() {
    if (!own_ || root_.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
}

const std::filesystem::path& HeldPictures::folder() {
    if (root_.empty()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "aqualith-pictures-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error(std::string("cannot create the picture folder: ") + std::strerror(errno));
        root_ = pattern;
        own_ = true;
    } else {
        std::filesystem::create_directories(root_);
    }
    return root_;
}

HeldPicture HeldPictures::keep(const std::string& name, const std::string& bytes) {
    HeldPicture held;
    held.name = safeName(name);
    const auto dir = folder() / std::to_string(++next_);
    std::filesystem::create_directory(dir);
    std::string fileName = held.name;
    if (fileName.empty()) {
        auto ms = systemMs();
        fileName = "file-" + std::to_string(ms);
    }
    held.path = dir / fileName;
    if (const UserOnlyWrite wrote = writeUserOnlyFile(held.path, bytes, false); !wrote) {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
        throw std::runtime_error("cannot keep the picture: " + wrote.error.message());
    }
    return held;
}

void HeldPictures::drop(HeldPicture& picture) {
    if (!picture) return;
    std::error_code ec;
    std::filesystem::remove_all(picture.path.parent_path(), ec);
    picture = {};
}

}  // namespace aq
