#pragma once
// Minisign (Ed25519) signatures of update packages, checked with libsodium.
// Both the legacy form (the file itself signed) and the pre-hashed form
// (BLAKE2b-512 of the file signed) are accepted; the trusted comment is
// checked as well, as minisign itself does.
#include <array>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace aq {

// The one text a failed verification carries; the page translates it.
inline constexpr std::string_view kSignatureFailed = "The signature verification failed";

struct SignatureError : std::runtime_error {
    SignatureError() : std::runtime_error(std::string(kSignatureFailed)) {}
};

struct MinisignPublicKey {
    std::array<std::uint8_t, 8> keyId{};
    std::array<std::uint8_t, 32> key{};
};

// Accepts the Base64 text of the two-line key file (the form the updater
// setting holds), the key file's text itself, or its Base64 key line.
// Throws std::invalid_argument for anything else.
MinisignPublicKey parseMinisignPublicKey(std::string_view text);

// The 16 hex digits minisign shows for a key id.
std::string keyIdHex(const std::array<std::uint8_t, 8>& id);

// Verifies `file` against `signature`, the Base64 text of a minisign
// signature file (or that file's text). Throws SignatureError on any mismatch,
// a malformed signature included. Returns the trusted comment, which the
// signature covers as well.
std::string verifyMinisign(const MinisignPublicKey& key, std::string_view signature, const std::filesystem::path& file);

}  // namespace aq
