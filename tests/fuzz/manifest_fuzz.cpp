// libFuzzer target: the release manifest as the update endpoint serves it,
// the version texts in it, and the trusted comment of a package signature.
// A manifest that cannot be used is a std::runtime_error, nothing else.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "app/minisign.h"
#include "app/release_manifest.h"
#include "app/signed_release.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    nlohmann::json manifest = nlohmann::json::parse(text, nullptr, false);
    if (!manifest.is_discarded()) {
        try {
            if (auto r = aq::releaseFor(manifest, "linux-x86_64", "1.3.4")) {
                if (aq::compareVersions(r->version, "1.3.4") <= 0) __builtin_trap();
                if (!r->url.starts_with("http://") && !r->url.starts_with("https://")) __builtin_trap();
                if (r->signature.empty()) __builtin_trap();
                aq::packageFileName(r->url);
            }
        } catch (const std::runtime_error&) {}
    }
    // The same bytes as a trusted comment and as version texts.
    if (auto signedFor = aq::parseTrustedComment(text)) {
        if (signedFor->version.empty() || signedFor->file.empty()) __builtin_trap();
        try {
            aq::checkSignedRelease(text, signedFor->version, "http://h/" + signedFor->file, "1.3.4");
            if (aq::compareVersions(signedFor->version, "1.3.4") <= 0 && signedFor->version[0] != 'v') __builtin_trap();
        } catch (const aq::SignatureError&) {}
    }
    const std::size_t half = text.size() / 2;
    try {
        int ab = aq::compareVersions(text.substr(0, half), text.substr(half));
        int ba = aq::compareVersions(text.substr(half), text.substr(0, half));
        if (ab != -ba) __builtin_trap();
    } catch (const std::invalid_argument&) {}
    return 0;
}
