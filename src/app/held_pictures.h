#pragma once
// Pictures the user chose, kept in a private folder until they are sent or
// dropped: the upload reads a file, and the page can only hand over bytes.
#include <filesystem>
#include <string>

namespace aq {

struct HeldPicture {
    std::filesystem::path path;  // empty: none
    std::string name;            // the file's own name, empty when it had none
    explicit operator bool() const { return !path.empty(); }
};

class HeldPictures {
public:
    // `root` empty: a fresh folder under the system's temporary folder, made on first use.
    explicit HeldPictures(std::filesystem::path root = {});
    ~HeldPictures();
    HeldPictures(const HeldPictures&) = delete;
    HeldPictures& operator=(const HeldPictures&) = delete;

    // Writes the bytes under the file's own name (owner-only); throws std::runtime_error.
    HeldPicture keep(const std::string& name, const std::string& bytes);
    // Removes the file and clears the record.
    void drop(HeldPicture& picture);

private:
    const std::filesystem::path& folder();

    std::filesystem::path root_;
    bool own_ = false;
    unsigned long next_ = 0;
};

}  // namespace aq
