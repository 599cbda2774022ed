/*
 * Parses minisign public keys and verifies a file against a minisign signature with libsodium. Key
 * and signature texts share one path: fileText unwraps an optional outer Base64 layer, lines
 * splits the result, and base64Decode turns the payload lines into bytes whose size and algorithm
 * letters are checked before use. Verification then runs in two stages, first the file's signature
 * and then a second one that binds the trusted comment to it. The comment is returned after both
 * have passed; a failed check throws SignatureError.
 */
#include "app/minisign.h"

#include <sodium.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <vector>

namespace aq {

namespace {

// A key is 2 algorithm letters, 8 bytes of key id and 32 bytes of Ed25519 key, 42 in all; a
// signature has the same 10-byte head and 64 bytes after it, 74 in all.
constexpr std::size_t kKeyBytes = 2 + 8 + 32;
constexpr std::size_t kSigBytes = 2 + 8 + 64;

void sodiumInit() {
    // sodium_init returns 1 when the library is already running, so calling this before each
    // operation is fine and a negative result alone is an error.
    if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
}

std::optional<std::string> base64Decode(std::string_view text) {
    std::string out(text.size(), '\0');
    std::size_t len = 0;
    const char* end = nullptr;
    // Whitespace is skipped, and `end` must reach the end of the text, since libsodium otherwise
    // stops at the first foreign character and still reports success. The output is never longer
    // than the input, so text.size() bytes are enough.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), " \r\n\t",
                          &len, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        return std::nullopt;
    out.resize(len);
    return out;
}

// Blank lines inside the text are kept, because verifyMinisign finds its lines by index; blank
// lines at the end are dropped. "a\r\n\nb\n" gives "a", "" and "b".
std::vector<std::string> lines(std::string_view text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t nl = text.find('\n', start);
        std::string_view line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        out.emplace_back(line);
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    while (!out.empty() && out.back().empty()) out.pop_back();
    return out;
}

// The text of a minisign file, whether given as it stands or as its Base64.
std::string fileText(std::string_view text) {
    if (text.find("untrusted comment:") != std::string_view::npos) return std::string(text);
    if (auto decoded = base64Decode(text); decoded && decoded->find("untrusted comment:") != std::string::npos)
        return *decoded;
    // Text without the comment marker is passed on as it is, which lets a bare Base64 key line
    // through to parseMinisignPublicKey.
    return std::string(text);
}

// Hashes in 64 KiB pieces, so a large package is never held in memory whole. `out` must have room
// for 64 bytes, the BLAKE2b-512 size.
bool prehashFile(const std::filesystem::path& file, unsigned char out[crypto_generichash_BYTES_MAX]) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    crypto_generichash_state st;
    crypto_generichash_init(&st, nullptr, 0, crypto_generichash_BYTES_MAX);
    std::vector<char> buf(1 << 16);
    while (in) {
        in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
        // The last read usually comes up short and sets the fail state, yet its bytes still have
        // to be hashed, so gcount decides rather than the stream's state.
        if (in.gcount() > 0)
            crypto_generichash_update(&st, reinterpret_cast<const unsigned char*>(buf.data()),
                                      static_cast<unsigned long long>(in.gcount()));
    }
    if (in.bad()) return false;
    crypto_generichash_final(&st, out, crypto_generichash_BYTES_MAX);
    return true;
}

std::optional<std::string> readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return s;
}

}  // namespace

MinisignPublicKey parseMinisignPublicKey(std::string_view text) {
    sodiumInit();
    std::string t = fileText(text);
    std::vector<std::string> ls = lines(t);
    std::string keyLine;
    // If several lines qualify, the last one wins; if none does, the empty text decodes to zero
    // bytes and fails the size check.
    for (const auto& l : ls)
        if (!l.empty() && !l.starts_with("untrusted comment:")) keyLine = l;
    auto raw = base64Decode(keyLine);
    if (!raw || raw->size() != kKeyBytes || (*raw)[0] != 'E' || (*raw)[1] != 'd')
        throw std::invalid_argument("not a minisign public key");
    MinisignPublicKey k;
    std::copy(raw->begin() + 2, raw->begin() + 10, k.keyId.begin());
    std::copy(raw->begin() + 10, raw->end(), k.key.begin());
    return k;
}

std::string keyIdHex(const std::array<std::uint8_t, 8>& id) {
    // minisign prints the id as a little-endian 64-bit number.
    std::string out;
    char buf[3];
    // Goes from the last byte to the first: an id of bytes 01 02 03 04 05 06 07 08 prints as
    // "0807060504030201".
    for (int i = 7; i >= 0; --i) {
        std::snprintf(buf, sizeof buf, "%02X", id[static_cast<std::size_t>(i)]);
        out += buf;
    }
    return out;
}

std::string verifyMinisign(const MinisignPublicKey& key, std::string_view signature,
                           const std::filesystem::path& file) {
    sodiumInit();
    std::vector<std::string> ls = lines(fileText(signature));
    // The order is fixed: untrusted comment, signature, trusted comment, second signature.
    if (ls.size() < 4 || !ls[0].starts_with("untrusted comment:") || !ls[2].starts_with("trusted comment: "))
        throw SignatureError();
    auto sig = base64Decode(ls[1]);
    auto global = base64Decode(ls[3]);
    if (!sig || sig->size() != kSigBytes || !global || global->size() != crypto_sign_BYTES) throw SignatureError();
    const bool prehashed = (*sig)[0] == 'E' && (*sig)[1] == 'D';
    const bool legacy = (*sig)[0] == 'E' && (*sig)[1] == 'd';
    if (!prehashed && !legacy) throw SignatureError();
    // A signature that names another key id is refused before the file is opened.
    if (!std::equal(key.keyId.begin(), key.keyId.end(), reinterpret_cast<const std::uint8_t*>(sig->data()) + 2))
        throw SignatureError();
    // Points into `sig`, past the 2 letters and the 8-byte key id, so `sig` must stay alive and
    // unchanged until the end.
    const auto* sigBytes = reinterpret_cast<const unsigned char*>(sig->data()) + 10;

    int bad = 0;
    if (prehashed) {
        unsigned char digest[crypto_generichash_BYTES_MAX];
        if (!prehashFile(file, digest)) throw SignatureError();
        bad = crypto_sign_verify_detached(sigBytes, digest, sizeof digest, key.key.data());
    } else {
        // The legacy form signs the file's own bytes, and the verify call takes the message in one
        // piece, so the whole file is read.
        auto body = readFile(file);
        if (!body) throw SignatureError();
        bad = crypto_sign_verify_detached(sigBytes, reinterpret_cast<const unsigned char*>(body->data()), body->size(),
                                          key.key.data());
    }
    if (bad != 0) throw SignatureError();

    // The trusted comment is bound to the signature by a second one.
    std::string comment = ls[2].substr(std::string_view("trusted comment: ").size());
    // The second signature covers the 64 signature bytes followed directly by the comment text,
    // without the letters, the key id or the "trusted comment: " prefix.
    std::string signedPart(reinterpret_cast<const char*>(sigBytes), crypto_sign_BYTES);
    signedPart += comment;
    if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(global->data()),
                                    reinterpret_cast<const unsigned char*>(signedPart.data()), signedPart.size(),
                                    key.key.data()) != 0)
        throw SignatureError();
    return comment;
}

}  // namespace aq
