#pragma once
// Random secrets, their stored digests, and password hashing.
#include <string>
#include <string_view>

namespace aq::gw {

// Calls sodium_init once; throws when the library cannot start.
void cryptoInit();

std::string randomHex(size_t bytes);
// Decimal digits drawn without modulo bias.
std::string randomDigits(size_t count);
// Characters drawn without bias from an alphabet of at most 256 characters.
std::string randomFrom(std::string_view alphabet, size_t count);

// Digest under which a random secret (token, session id, code) is stored.
std::string secretDigest(std::string_view secret);

// Argon2id, libsodium's encoded form.
std::string passwordHash(std::string_view password);
bool passwordVerify(const std::string& stored, std::string_view password);

std::string md5Hex(std::string_view text);

}  // namespace aq::gw
