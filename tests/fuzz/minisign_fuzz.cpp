// libFuzzer target: minisign public keys and signatures as the updater
// setting and the manifest give them. A bad key is std::invalid_argument, a
// bad signature SignatureError; nothing made up verifies.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "app/minisign.h"

namespace {

std::filesystem::path gFile;
aq::MinisignPublicKey gKey;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gFile = std::filesystem::temp_directory_path() / ("aq-minisign-fuzz-" + std::to_string(::getpid()));
    std::ofstream(gFile, std::ios::binary) << "the package";
    // A key made by minisign -G; corpus/minisign holds a signature of it for another file.
    gKey = aq::parseMinisignPublicKey("RWTawTcuH7X5VTydDMHPgbYGzNuf18U4C64D62AfGTLXT9r61sCIVh3M");
    std::atexit([] { std::filesystem::remove(gFile); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        aq::MinisignPublicKey k = aq::parseMinisignPublicKey(text);
        if (aq::keyIdHex(k.keyId).size() != 16) __builtin_trap();
    } catch (const std::invalid_argument&) {}
    try {
        aq::verifyMinisign(gKey, text, gFile);
        __builtin_trap();  // a forged signature passed
    } catch (const aq::SignatureError&) {}
    return 0;
}
