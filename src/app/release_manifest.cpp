#include "app/release_manifest.h"

#include <cctype>
#include <stdexcept>
#include <vector>

namespace aq {

namespace {

std::string text(const nlohmann::json& o, const char* name) {
    auto it = o.find(name);
    return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool isHex64(const std::string& s) {
    if (s.size() != 64) return false;
    for (char c : s)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

}  // namespace

std::string platformKey() {
#if defined(_WIN32)
    std::string system = "windows";
#elif defined(__APPLE__)
    std::string system = "darwin";
#else
    std::string system = "linux";
#endif
#if defined(__x86_64__) || defined(_M_X64)
    return system + "-x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
    return system + "-aarch64";
#elif defined(__i386__) || defined(_M_IX86)
    return system + "-i686";
#else
    return system + "-unknown";
#endif
}

std::optional<ReleaseInfo> releaseFor(const nlohmann::json& manifest, std::string_view platform,
                                      std::string_view running) {
    if (!manifest.is_object()) throw std::runtime_error("升级信息格式不正确");
    ReleaseInfo r;
    r.version = text(manifest, "version");
    if (!r.version.empty() && r.version[0] == 'v') r.version.erase(0, 1);
    try {
        if (compareVersions(r.version, running) <= 0) return std::nullopt;
    } catch (const std::invalid_argument&) {
        throw std::runtime_error("升级信息中的版本号不正确");
    }
    r.notes = text(manifest, "notes");
    r.pubDate = text(manifest, "pub_date");
    auto platforms = manifest.find("platforms");
    if (platforms == manifest.end() || !platforms->is_object() || !platforms->contains(platform))
        throw std::runtime_error("升级信息中没有本系统（" + std::string(platform) + "）的升级包");
    const nlohmann::json& entry = (*platforms)[std::string(platform)];
    if (!entry.is_object()) throw std::runtime_error("升级信息格式不正确");
    r.url = text(entry, "url");
    r.signature = text(entry, "signature");
    if (!(r.url.starts_with("https://") || r.url.starts_with("http://"))) throw std::runtime_error("升级包地址不正确");
    if (r.signature.empty()) throw std::runtime_error("升级包没有签名");
    if (auto s = entry.find("size"); s != entry.end()) {
        if (!s->is_number_integer() || s->get<std::int64_t>() <= 0) throw std::runtime_error("升级包大小不正确");
        r.size = s->get<std::uint64_t>();
    }
    if (auto h = entry.find("sha256"); h != entry.end()) {
        std::string hex = h->is_string() ? h->get<std::string>() : std::string();
        if (!isHex64(hex)) throw std::runtime_error("升级包摘要不正确");
        for (auto& c : hex) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        r.sha256 = hex;
    }
    return r;
}

}  // namespace aq
