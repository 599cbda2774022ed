#include "host/assets.h"

#include <brotli/decode.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <stdexcept>

#include "host/asset_table.h"

namespace aq {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

const AssetEntry* findAsset(std::string_view path) {
    const AssetEntry* end = kAssetTable + kAssetTableSize;
    auto it = std::lower_bound(kAssetTable, end, path,
                               [](const AssetEntry& e, std::string_view p) { return std::string_view(e.path) < p; });
    if (it == end || std::string_view(it->path) != path) return nullptr;
    return it;
}

}  // namespace

std::string assetPathOf(std::string_view requestPath) {
    auto cut = requestPath.find_first_of("?#");
    if (cut != std::string_view::npos) requestPath = requestPath.substr(0, cut);
    if (requestPath.empty() || requestPath[0] != '/') return {};
    std::string path;
    for (size_t i = 0; i < requestPath.size(); ++i) {
        char c = requestPath[i];
        if (c == '%' && i + 2 < requestPath.size() && hexValue(requestPath[i + 1]) >= 0 &&
            hexValue(requestPath[i + 2]) >= 0) {
            path += static_cast<char>(hexValue(requestPath[i + 1]) * 16 + hexValue(requestPath[i + 2]));
            i += 2;
        } else {
            path += c;
        }
    }
    if (path.find('\0') != std::string::npos) return {};
    // Segments are matched literally, so ".." could only ever be a miss; refusing it
    // keeps a lookup from looking like a file-system walk.
    for (size_t start = 0; start < path.size();) {
        size_t end = path.find('/', start + 1);
        std::string_view seg =
            std::string_view(path).substr(start + 1, (end == std::string::npos ? path.size() : end) - start - 1);
        if (seg == "..") return {};
        if (end == std::string::npos) break;
        start = end;
    }
    if (path == "/") return "/index.html";
    return path;
}

std::optional<std::string> loadAsset(std::string_view assetPath) {
    const AssetEntry* e = findAsset(assetPath);
    if (!e) return std::nullopt;
    std::string out(e->originalSize, '\0');
    size_t size = out.size();
    auto rc = BrotliDecoderDecompress(e->size, e->data, &size, reinterpret_cast<uint8_t*>(out.data()));
    if (rc != BROTLI_DECODER_RESULT_SUCCESS || size != e->originalSize)
        throw std::runtime_error("damaged asset " + std::string(assetPath));
    return out;
}

std::string_view contentTypeFor(std::string_view assetPath) {
    static constexpr std::pair<std::string_view, std::string_view> types[] = {
        {".html", "text/html; charset=utf-8"},
        {".htm", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},
        {".map", "application/json"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".gif", "image/gif"},
        {".webp", "image/webp"},
        {".ico", "image/x-icon"},
        {".woff", "font/woff"},
        {".woff2", "font/woff2"},
        {".ttf", "font/ttf"},
        {".otf", "font/otf"},
        {".txt", "text/plain; charset=utf-8"},
    };
    auto slash = assetPath.rfind('/');
    auto dot = assetPath.rfind('.');
    if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
        std::string ext(assetPath.substr(dot));
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
        for (auto& [e, type] : types)
            if (e == ext) return type;
    }
    return "application/octet-stream";
}

std::vector<std::string_view> assetPaths() {
    std::vector<std::string_view> out;
    for (size_t i = 0; i < kAssetTableSize; ++i) out.emplace_back(kAssetTable[i].path);
    return out;
}

}  // namespace aq
