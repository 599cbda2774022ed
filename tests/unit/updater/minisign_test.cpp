// Signatures made by the real minisign, checked by our verifier.
#include <gtest/gtest.h>

#include "app/minisign.h"
#include "fixture.h"

#include <cstring>
#include <functional>

namespace aq {
namespace {

using test::Folder;

struct MinisignTest : ::testing::Test {
    Folder dir;
    test::SigningKey key{dir.path};
    std::filesystem::path file = dir.path / "package.tar.gz";
    void SetUp() override { test::writeText(file, std::string(100000, 'x') + "package"); }
    MinisignPublicKey pub() const { return parseMinisignPublicKey(key.setting()); }
};

TEST_F(MinisignTest, KeyIsReadInEveryFormItIsGivenIn) {
    const std::string fileText = test::readText(key.pub);
    const std::string keyLine = fileText.substr(fileText.find('\n') + 1, 56);
    for (const std::string& form : {key.setting(), fileText, keyLine}) {
        MinisignPublicKey k = parseMinisignPublicKey(form);
        EXPECT_EQ(k.key, pub().key);
        EXPECT_EQ(k.keyId, pub().keyId);
    }
    // The comment line names the id as minisign prints it.
    std::string id = keyIdHex(pub().keyId);
    while (id.size() > 1 && id[0] == '0') id.erase(0, 1);
    EXPECT_NE(fileText.find(id), std::string::npos) << fileText;
    for (const std::string& bad :
         std::vector<std::string>{"", "not a key", "untrusted comment: x\nAAAA", test::base64("hello")})
        EXPECT_THROW(parseMinisignPublicKey(bad), std::invalid_argument) << bad;
}

TEST_F(MinisignTest, GoodSignaturesPassInBothFormats) {
    EXPECT_NO_THROW(verifyMinisign(pub(), key.sign(file), file));
    EXPECT_NO_THROW(verifyMinisign(pub(), key.sign(file, /*legacy=*/true), file));
}

TEST_F(MinisignTest, AnyMismatchFailsWithTheOneText) {
    const std::string good = key.sign(file);
    Folder other;
    test::SigningKey stranger{other.path, "stranger"};

    auto decoded = [](const std::string& b64) {
        std::string out;
        int val = 0, bits = -8;
        for (unsigned char c : b64) {
            const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
            const char* p = std::strchr(abc, c);
            if (!p || !c) break;
            val = (val << 6) + static_cast<int>(p - abc);
            bits += 6;
            if (bits >= 0) {
                out.push_back(static_cast<char>((val >> bits) & 0xFF));
                bits -= 8;
            }
        }
        return out;
    };
    std::string text = decoded(good);
    std::string changedComment = text;
    changedComment.replace(changedComment.find("trusted comment: release"), 24, "trusted comment: relaxse");

    struct Case {
        const char* what;
        std::string signature;
        std::function<void()> before;
    };
    std::vector<Case> cases = {
        {"the package changed after signing", good, [&] { test::writeText(file, "another package"); }},
        {"signed by another key", stranger.sign(file), {}},
        {"trusted comment altered", test::base64(changedComment), {}},
        {"not a signature", test::base64("untrusted comment: x\nAAAA\ntrusted comment: y\nBBBB\n"), {}},
        {"empty", "", {}},
    };
    for (auto& c : cases) {
        test::writeText(file, std::string(100000, 'x') + "package");
        if (c.before) c.before();
        try {
            verifyMinisign(pub(), c.signature, file);
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const SignatureError& e) {
            EXPECT_STREQ(e.what(), "The signature verification failed") << c.what;
        }
    }
    EXPECT_THROW(verifyMinisign(pub(), good, dir.path / "missing"), SignatureError);
}

}  // namespace
}  // namespace aq
