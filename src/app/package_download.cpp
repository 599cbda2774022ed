#include "app/package_download.h"

#include <curl/curl.h>
#include <sodium.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "app/http_transport.h"

namespace aq {

namespace {

struct Transfer {
    CURL* curl = nullptr;
    std::ofstream out;
    std::uint64_t maxBytes = 0;
    std::uint64_t received = 0;
    const DownloadCallbacks* callbacks = nullptr;
    crypto_hash_sha256_state hash;
    bool started = false;
    long status = 0;
    std::string failure;  // set when the write callback stops the transfer
};

void start(Transfer& t) {
    if (t.started) return;
    t.started = true;
    curl_off_t length = -1;
    curl_easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    std::optional<std::uint64_t> total;
    if (length >= 0) total = static_cast<std::uint64_t>(length);
    if (t.callbacks->started) t.callbacks->started(total);
}

size_t onData(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const size_t n = size * count;
    curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &t.status);
    if (t.status != 200) {
        t.failure = "升级包下载失败：" + httpStatusMessage(t.status);
        return CURL_WRITEFUNC_ERROR;
    }
    start(t);
    if (n > t.maxBytes - t.received) {
        t.failure = "升级包超出允许的大小";
        return CURL_WRITEFUNC_ERROR;
    }
    t.out.write(data, static_cast<std::streamsize>(n));
    if (!t.out) {
        t.failure = "升级包无法写入磁盘";
        return CURL_WRITEFUNC_ERROR;
    }
    t.received += n;
    crypto_hash_sha256_update(&t.hash, reinterpret_cast<const unsigned char*>(data), n);
    if (t.callbacks->chunk) t.callbacks->chunk(n);
    return n;
}

std::string hex(const unsigned char* bytes, std::size_t n) {
    std::string out(n * 2, '0');
    sodium_bin2hex(out.data(), out.size() + 1, bytes, n);
    return out;
}

}  // namespace

DownloadedPackage downloadPackage(const std::string& url, const std::filesystem::path& to, std::uint64_t maxBytes,
                                  const DownloadCallbacks& callbacks) {
    if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) throw std::runtime_error("升级包下载失败");

    Transfer t;
    t.curl = curl.get();
    t.maxBytes = maxBytes;
    t.callbacks = &callbacks;
    crypto_hash_sha256_init(&t.hash);
    t.out.open(to, std::ios::binary | std::ios::trunc);
    if (!t.out) throw std::runtime_error("升级包无法写入磁盘");

    char errbuf[CURL_ERROR_SIZE] = {0};
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, 10000L);
    // A stalled download ends; a slow one is left to finish.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 30L);
    curl_easy_setopt(c, CURLOPT_NOPROXY, "127.0.0.1,::1,localhost");
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBytes));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onData);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);

    CURLcode code = curl_easy_perform(c);
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &t.status);
    t.out.close();
    auto fail = [&](const std::string& why) {
        std::error_code ec;
        std::filesystem::remove(to, ec);
        throw std::runtime_error(why);
    };
    if (!t.failure.empty()) fail(t.failure);
    if (code == CURLE_FILESIZE_EXCEEDED) fail("升级包超出允许的大小");
    if (code != CURLE_OK) fail("升级包下载失败：" + std::string(*errbuf ? errbuf : curl_easy_strerror(code)));
    if (t.status != 200) fail("升级包下载失败：" + httpStatusMessage(t.status));
    if (t.out.fail()) fail("升级包无法写入磁盘");
    start(t);  // an empty body still starts and finishes

    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&t.hash, digest);
    return {t.received, hex(digest, sizeof digest)};
}

}  // namespace aq
