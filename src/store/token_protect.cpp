/*
 * Encrypts secrets with a key held in a file and writes them as a prefix plus the Base64url of
 * nonce, MAC and ciphertext. protect and unprotect both go through loadKey, which reads the file
 * once, creating or replacing it when needed, and then keeps the key in memory until the
 * destructor wipes it. The prefix alone tells protected text from plain text.
 */
#include "store/token_protect.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "store/local_store.h"
#include "store/platform.h"

namespace aq {

namespace {

// Part of the stored data: with another prefix, text protected earlier would be taken for plain
// text and returned as is.
constexpr std::string_view kPrefix = "aqsb1:";
// The key buffers below use a literal 32, so the build must stop if the library's key size
// differs.
static_assert(crypto_secretbox_KEYBYTES == 32);

[[noreturn]] void failErrno(std::string_view what) {
    throw StoreError(std::string(what) + "：" + std::strerror(errno));
}

// Closes the descriptor on every way out, exceptions included; a negative one was never opened.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// A type of its own lets loadKey replace a key of the wrong size, while other read failures pass
// through and leave the file alone.
struct DamagedKey : StoreError {
    using StoreError::StoreError;
};

bool readKey(const std::filesystem::path& file, std::array<unsigned char, 32>& key) {
    // O_NOFOLLOW makes the open fail when the key file's own name is a symbolic link.
    Fd f{::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW)};
    if (f.fd < 0) {
        // Only a missing file may lead to a new key; any other error throws.
        if (errno == ENOENT) return false;
        failErrno("无法读取密钥文件");
    }
    // One byte more than a key, so an overlong file shows: 40 bytes on disk give got = 33, not 32.
    unsigned char buf[33];
    size_t got = 0;
    while (got < sizeof buf) {
        ssize_t n = ::read(f.fd, buf + got, sizeof buf - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) failErrno("无法读取密钥文件");
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    if (got != key.size()) {
        sodium_memzero(buf, sizeof buf);
        throw DamagedKey("密钥文件已损坏");
    }
    std::memcpy(key.data(), buf, key.size());
    sodium_memzero(buf, sizeof buf);
    return true;
}

// Written under a temporary name and linked into place, so a reader sees the
// whole key or none, and of two racing writers the first one wins. A damaged
// key is renamed over instead: what it protected is unreadable either way.
void createKey(const std::filesystem::path& file, bool replace) {
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    std::filesystem::path tmp = file;
    tmp += ".tmp" + std::to_string(::getpid());
    ::unlink(tmp.c_str());
    unsigned char key[32];
    randombytes_buf(key, sizeof key);
    const UserOnlyWrite wrote = writeUserOnlyFile(tmp, {reinterpret_cast<const char*>(key), sizeof key});
    sodium_memzero(key, sizeof key);
    if (!wrote) {
        // The wipe above may have changed errno, so the write's own error is put back for
        // failErrno.
        errno = wrote.error.value();
        failErrno(wrote.created ? "无法写入密钥文件" : "无法创建密钥文件");
    }
    // link fails when the name exists, which protects the first writer's key; rename overwrites.
    int linked = replace ? ::rename(tmp.c_str(), file.c_str()) : ::link(tmp.c_str(), file.c_str());
    // Saved now, because unlink can overwrite errno.
    int linkErr = errno;
    ::unlink(tmp.c_str());
    // EEXIST means another process was first; loadKey then reads that key from the file.
    if (linked != 0 && linkErr != EEXIST) {
        errno = linkErr;
        failErrno("无法创建密钥文件");
    }
    // Syncing the folder makes the new name itself durable; it is best effort and a failure is not
    // reported.
    Fd dir{::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (dir.fd >= 0) ::fsync(dir.fd);
}

std::string base64(const unsigned char* data, size_t size) {
    // The library's length includes the closing zero, which the resize cuts off again.
    std::string out(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
    sodium_bin2base64(out.data(), out.size(), data, size, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    out.resize(std::strlen(out.c_str()));
    return out;
}

}  // namespace

TokenProtector::TokenProtector(std::filesystem::path keyFile) : keyFile_(std::move(keyFile)) {
    if (sodium_init() < 0) throw StoreError("无法初始化加密库");
}

TokenProtector::~TokenProtector() { sodium_memzero(key_.data(), key_.size()); }

std::filesystem::path TokenProtector::keyFileFor(const std::filesystem::path& storeFile) {
    return storeFile.parent_path() / "store.key";
}

bool TokenProtector::isProtected(std::string_view stored) { return stored.starts_with(kPrefix); }

void TokenProtector::loadKey() {
    if (loaded_) return;
    bool found = false;
    try {
        found = readKey(keyFile_, key_);
    } catch (const DamagedKey&) {
        createKey(keyFile_, true);
    }
    if (!found) {
        // After a replacement the file already exists and is only read. The key is taken from the
        // file even when just created, so a process that lost the race uses the winner's.
        if (!std::filesystem::exists(keyFile_)) createKey(keyFile_, false);
        if (!readKey(keyFile_, key_)) throw StoreError("无法创建密钥文件");
    }
    loaded_ = true;
}

std::string TokenProtector::protect(std::string_view plain) {
    if (plain.empty()) return {};
    loadKey();
    // Layout: 24 bytes nonce, 16 bytes MAC, then the ciphertext, so a 10-byte secret fills 50
    // bytes.
    std::vector<unsigned char> box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size());
    unsigned char* nonce = box.data();
    // A nonce must not repeat under one key; a random one also makes equal secrets look different.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(box.data() + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), nonce, key_.data());
    return std::string(kPrefix) + base64(box.data(), box.size());
}

std::optional<std::string> TokenProtector::unprotect(std::string_view stored) {
    if (!isProtected(stored)) return std::string(stored);
    stored.remove_prefix(kPrefix.size());
    std::vector<unsigned char> box(stored.size());
    size_t boxSize = 0;
    // The minimum size keeps the subtractions below from wrapping around. Malformed text returns
    // before loadKey, so it creates no key file.
    if (sodium_base642bin(box.data(), box.size(), stored.data(), stored.size(), nullptr, &boxSize, nullptr,
                          sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0 ||
        boxSize < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
        return std::nullopt;
    loadKey();
    const size_t cipherSize = boxSize - crypto_secretbox_NONCEBYTES;
    std::string plain(cipherSize - crypto_secretbox_MACBYTES, '\0');
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                   box.data() + crypto_secretbox_NONCEBYTES, cipherSize, box.data(), key_.data()) != 0)
        return std::nullopt;
    return plain;
}

}  // namespace aq
