#include "gateway/updates.h"

#include <sodium.h>

#include <sys/stat.h>

#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "gateway/acts.h"
#include "gateway/validate.h"

namespace aq::gw {
namespace {

std::optional<std::string> readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::optional<nlohmann::ordered_json> rawManifest(const Service& svc) {
    auto text = readFile(svc.cfg.files / "releases" / "manifest.json");
    if (!text) return std::nullopt;
    auto m = nlohmann::ordered_json::parse(*text, nullptr, false);
    if (!m.is_object() || !m.contains("version") || !m["version"].is_string() || !m.contains("version_code") ||
        !m["version_code"].is_number_integer())
        throw std::runtime_error("releases/manifest.json lacks version or version_code");
    return m;
}

struct PackageDigest {
    uint64_t size = 0;
    std::string sha256;
};

// Size and SHA-256 of a file, read in pieces; remembered while its size and
// modification time stay the same, so a manifest request does not read a
// whole package each time.
std::optional<PackageDigest> packageDigest(const std::filesystem::path& file) {
    struct Cached {
        int64_t mtime;
        PackageDigest digest;
    };
    static std::mutex mu;
    static std::map<std::string, Cached> cache;
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    const int64_t mtime = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    {
        std::lock_guard lock(mu);
        auto it = cache.find(file.string());
        if (it != cache.end() && it->second.mtime == mtime &&
            it->second.digest.size == static_cast<uint64_t>(st.st_size))
            return it->second.digest;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    std::vector<char> buf(64u << 10);
    PackageDigest d;
    while (in) {
        in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
        auto n = static_cast<size_t>(in.gcount());
        if (n == 0) break;
        crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(buf.data()), n);
        d.size += n;
    }
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&state, digest);
    char hex[crypto_hash_sha256_BYTES * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    d.sha256 = hex;
    std::lock_guard lock(mu);
    cache[file.string()] = Cached{mtime, d};
    return d;
}

// Size and SHA-256 of a package served from the releases folder, so that the
// updater can check them; a publisher's own values are left as they are.
void describePackage(const Service& svc, nlohmann::ordered_json& entry, const std::string& url) {
    static const std::string prefix = "/apis/releases/";
    if (!url.starts_with(prefix) || (entry.contains("size") && entry.contains("sha256"))) return;
    const std::string name = url.substr(prefix.size());
    if (name.empty() || name.find_first_of("/\\") != std::string::npos || name[0] == '.') return;
    auto d = packageDigest(svc.cfg.files / "releases" / name);
    if (!d) return;
    if (!entry.contains("size")) entry["size"] = d->size;
    if (!entry.contains("sha256")) entry["sha256"] = d->sha256;
}

}  // namespace

std::optional<nlohmann::ordered_json> releaseManifest(const Service& svc) {
    auto m = rawManifest(svc);
    if (!m) return std::nullopt;
    nlohmann::ordered_json out;
    out["version"] = (*m)["version"];
    out["notes"] = m->value("notes", "");
    out["pub_date"] = m->value("pub_date", "");
    out["platforms"] = nlohmann::ordered_json::object();
    if (m->contains("platforms") && (*m)["platforms"].is_object()) {
        for (auto& [name, entry] : (*m)["platforms"].items()) {
            nlohmann::ordered_json e = entry;
            if (e.contains("url") && e["url"].is_string()) {
                std::string url = e["url"];
                describePackage(svc, e, url);
                if (!url.empty() && url[0] == '/') e["url"] = svc.baseUrl() + url;
            }
            out["platforms"][name] = std::move(e);
        }
    }
    return out;
}

Reply actCheckUpdate(Call& c) {
    auto ver = parseCount(trim(c.req.field("ver")), 9);
    if (!ver) return refuse("版本号不正确");
    auto m = rawManifest(c.svc);
    if (!m || (*m)["version_code"].get<int64_t>() <= *ver) return ok("当前已是最新版本");
    nlohmann::ordered_json data;
    data["ver4update"] = (*m)["version"];
    std::string shown = "V";
    shown += (*m)["version"].get<std::string>();
    data["ver4show"] = shown;
    data["memo"] = m->value("notes", "");
    return ok("发现新版本", std::move(data));
}

Reply actGetWhatsNew(Call& c) {
    // Only digits reach the path.
    auto ver = parseCount(trim(c.req.field("ver")), 9);
    if (!ver) return refuse("版本号不正确");
    auto text = readFile(c.svc.cfg.files / "whatsnew" / (std::to_string(*ver) + ".txt"));
    if (!text) return refuse("暂无该版本的更新内容");
    nlohmann::ordered_json data;
    data["whatsNew"] = *text;
    return ok("获取成功", std::move(data));
}

}  // namespace aq::gw
