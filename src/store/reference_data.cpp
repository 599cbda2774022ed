/*
 * Builds one JSON object from a data folder: tables become parsed arrays, templates become
 * percent-encoded strings. loadReferenceData walks two subfolders in sorted order, reads each
 * matching file whole and hands path and bytes to addReferenceFile, which picks key and conversion
 * from the folder and file name alone. addReferenceFile itself does not touch the disk, so it also
 * serves callers that already hold the bytes.
 */
#include "store/reference_data.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace aq {
namespace {

namespace fs = std::filesystem;

// Binary mode hands on the bytes as they are on disk, with no line-end conversion before they are
// checked and encoded.
std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("无法读取参考数据文件：" + file.string());
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw std::runtime_error("无法读取参考数据文件：" + file.string());
    return text;
}

// The page decodes templates with decodeURIComponent, which rejects malformed UTF-8.
bool isUtf8(const std::string& s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        size_t len = 0;
        unsigned cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        }
        if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else return false;
        // Tested before the continuation bytes are read, so a sequence cut off at the end of the
        // text cannot index past it.
        if (i + len > s.size()) return false;
        for (size_t k = 1; k < len; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Well-formed bytes can still spell a forbidden value: C0 AF has length 2 but gives cp
        // 0x2F, below 0x80, so it is refused as overlong.
        const bool overlong = (len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
        if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}

// Same set as encodeURIComponent, so the page's decoder gets back the exact text.
std::string percentEncode(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    // The unsigned type keeps c >> 4 within 0 to 15 as an index: byte 0xE6 gives hex[14] and
    // hex[6], that is "%E6".
    for (unsigned char c : text) {
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '_' || c == '.' || c == '!' || c == '~' || c == '*' || c == '\'' || c == '(' || c == ')';
        if (keep) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        }
    }
    return out;
}

// "00123.txt" passes; "123.txt" (too short) and "00123.TXT" (the extension is compared with case)
// do not.
bool isTemplateName(const fs::path& file) {
    const std::string stem = file.stem().string();
    return file.extension() == ".txt" && stem.size() == 5 &&
           std::all_of(stem.begin(), stem.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::vector<fs::path> filesIn(const fs::path& dir) {
    std::vector<fs::path> files;
    std::error_code ec;
    // With an error_code, opening and stepping end the loop instead of throwing, and the failure
    // is reported below with the folder's name.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_regular_file()) files.push_back(it->path());
    }
    if (ec) throw std::runtime_error("无法读取参考数据目录：" + dir.string());
    // Directory order is unspecified; sorting makes the order of work, and so which bad file is
    // reported first, repeatable.
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

void addReferenceFile(nlohmann::json& items, const std::filesystem::path& file, const std::string& bytes) {
    const std::string folder = file.parent_path().filename().string();
    if (folder == "reference" && file.extension() == ".json") {
        nlohmann::json rows;
        try {
            rows = nlohmann::json::parse(bytes);
        } catch (const nlohmann::json::exception& e) {
            throw std::runtime_error("参考数据文件格式错误：" + file.string() + "：" + e.what());
        }
        if (!rows.is_array()) throw std::runtime_error("参考数据文件不是行列表：" + file.string());
        // An item already under this key is replaced, so a file can be added again after a change.
        items["datebase_" + file.stem().string()] = std::move(rows);
    } else if (folder == "calcbook" && isTemplateName(file)) {
        // percentEncode works byte by byte and would let malformed text through, so the check has
        // to come first.
        if (!isUtf8(bytes)) throw std::runtime_error("计算书模板不是UTF-8文本：" + file.string());
        items["calcbook_" + file.stem().string()] = percentEncode(bytes);
    }
}

nlohmann::json loadReferenceData(const std::filesystem::path& dataDir) {
    const fs::path tables = dataDir / "reference";
    // The tables folder is required, while a missing "calcbook" folder below just yields no
    // templates.
    if (!fs::is_directory(tables)) throw std::runtime_error("无法读取参考数据目录：" + tables.string());

    nlohmann::json items = nlohmann::json::object();
    for (const auto& file : filesIn(tables)) {
        // Filtered before reading, so an unreadable stray file cannot fail the whole load.
        if (file.extension() == ".json") addReferenceFile(items, file, readFile(file));
    }
    const fs::path books = dataDir / "calcbook";
    if (fs::is_directory(books)) {
        for (const auto& file : filesIn(books)) {
            if (isTemplateName(file)) addReferenceFile(items, file, readFile(file));
        }
    }
    return items;
}

}  // namespace aq
