#pragma once
// Protection of secrets at rest with a per-user key kept outside the store:
// a 0600 key file beside the database (libsodium secretbox). Text that was
// never protected is recognised and passed through, so old records still read.
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace aq {

class TokenProtector {
public:
    explicit TokenProtector(std::filesystem::path keyFile);
    ~TokenProtector();
    TokenProtector(const TokenProtector&) = delete;
    TokenProtector& operator=(const TokenProtector&) = delete;

    // "" stays "" (nothing to hide). Creates the key file on first use and
    // replaces a damaged one. Throws StoreError when no key can be had.
    std::string protect(std::string_view plain);
    // Protected text → the secret; nullopt when it cannot be opened (another
    // user's or machine's key, tampered). Unprotected text is returned as is.
    std::optional<std::string> unprotect(std::string_view stored);

    static bool isProtected(std::string_view stored);

    // store.key beside the database file.
    static std::filesystem::path keyFileFor(const std::filesystem::path& storeFile);

private:
    void loadKey();

    std::filesystem::path keyFile_;
    std::array<unsigned char, 32> key_{};
    bool loaded_ = false;
};

}  // namespace aq
