// Signatures made by the real minisign, checked by our verifier.
#include <gtest/gtest.h>

#include "app/minisign.h"
#include "app/signed_release.h"
#include "fixture.h"

#include <cstring>
#include <functional>

namespace aq {
namespace {

using test::Folder;

// Gives each test its own folder, key pair and package. Members are built in the order they are
// declared, so the folder has to stay above the key and the path that use it.
struct MinisignTest : ::testing::Test {
    Folder dir;
    test::SigningKey key{dir.path};
    std::filesystem::path file = dir.path / "package.tar.gz";
    void SetUp() override { test::writeText(file, std::string(100000, 'x') + "package"); }
    MinisignPublicKey pub() const { return parseMinisignPublicKey(key.setting()); }
};

TEST_F(MinisignTest, KeyIsReadInEveryFormItIsGivenIn) {
    const std::string fileText = test::readText(key.pub);
    // A minisign public key is 42 bytes: 2 for the algorithm, 8 for the key id and 32 for the key.
    // In base64 that makes 42 / 3 * 4 = 56 characters, on the line after the comment.
    const std::string keyLine = fileText.substr(fileText.find('\n') + 1, 56);
    for (const std::string& form : {key.setting(), fileText, keyLine}) {
        MinisignPublicKey k = parseMinisignPublicKey(form);
        EXPECT_EQ(k.key, pub().key);
        EXPECT_EQ(k.keyId, pub().keyId);
    }
    // The comment line names the id as minisign prints it.
    std::string id = keyIdHex(pub().keyId);
    while (id.size() > 1 && id[0] == '0') id.erase(0, 1);
    // With leading zeros removed, the search succeeds whether or not minisign pads the id it
    // prints.
    EXPECT_NE(fileText.find(id), std::string::npos) << fileText;
    // The third text has the shape of a key file, but its "AAAA" decodes to only 3 bytes. The last
    // one is proper base64 that holds no key.
    for (const std::string& bad :
         std::vector<std::string>{"", "not a key", "untrusted comment: x\nAAAA", test::base64("hello")})
        EXPECT_THROW(parseMinisignPublicKey(bad), std::invalid_argument) << bad;
}

TEST_F(MinisignTest, GoodSignaturesPassInBothFormats) {
    EXPECT_NO_THROW(verifyMinisign(pub(), key.sign(file), file));
    // The legacy format signs the file's own bytes, the newer one a BLAKE2b hash of them. The
    // caller passes no hint, so the verifier must tell them apart from the signature itself.
    EXPECT_NO_THROW(verifyMinisign(pub(), key.sign(file, /*legacy=*/true), file));
}

TEST_F(MinisignTest, AnyMismatchFailsWithTheOneText) {
    const std::string good = key.sign(file);
    Folder other;
    test::SigningKey stranger{other.path, "stranger"};

    // Decodes base64 by adding 6 bits per character and emitting a byte whenever 8 are ready; bits
    // starts at -8 so that it reaches zero or more exactly then. For "c2ln", the first two
    // characters give 28 * 64 + 54 = 1846 with bits at 4, and 1846 >> 4 is 115, the letter s.
    auto decoded = [](const std::string& b64) {
        std::string out;
        int val = 0, bits = -8;
        for (unsigned char c : b64) {
            const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
            const char* p = std::strchr(abc, c);
            // Padding is not in the alphabet and ends the loop. strchr also finds the terminating
            // zero, so a zero character needs its own test.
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
    // Both texts are 24 characters long, so only the wording changes and the layout stays intact.
    // Were the comment not found, replace would throw instead of leaving the signature unaltered.
    changedComment.replace(changedComment.find("trusted comment: release"), 24, "trusted comment: relaxse");

    struct Case {
        const char* what;
        std::string signature;
        std::function<void()> before;
    };
    // All signatures are made while this list is built, when the file still has its first content.
    // The stranger's signature is therefore wrong by its key alone.
    std::vector<Case> cases = {
        {"the package changed after signing", good, [&] { test::writeText(file, "another package"); }},
        {"signed by another key", stranger.sign(file), {}},
        {"trusted comment altered", test::base64(changedComment), {}},
        {"not a signature", test::base64("untrusted comment: x\nAAAA\ntrusted comment: y\nBBBB\n"), {}},
        {"empty", "", {}},
    };
    for (auto& c : cases) {
        // The first case overwrites the package. Without this reset, later cases would fail
        // because of the file and prove nothing about their own fault.
        test::writeText(file, std::string(100000, 'x') + "package");
        if (c.before) c.before();
        try {
            verifyMinisign(pub(), c.signature, file);
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const SignatureError& e) {
            // The text is the same for each cause, so the caller cannot learn from it which check
            // failed.
            EXPECT_STREQ(e.what(), "The signature verification failed") << c.what;
        }
    }
    // An unreadable package must surface as SignatureError too, not as a file error that a caller
    // might handle differently.
    EXPECT_THROW(verifyMinisign(pub(), good, dir.path / "missing"), SignatureError);
}

// The trusted comment minisign signed is what binds a package to its release.
TEST_F(MinisignTest, SignedCommentBindsVersionAndFile) {
    const std::string url = "http://127.0.0.1:8787/apis/releases/aqualith-1.4.0.tar.gz?x=1";
    struct Case {
        const char* what;
        std::string comment;  // signed by minisign -t
        const char* announced;
        const char* running;
        bool accepted;
    };
    // The signed version must match the announced one as text, apart from a leading v: 1.4 and
    // 1.4.0 are equal as numbers, yet that case is refused. In the two cases about the running
    // version, comment and announcement agree, so only the comparison with the running version can
    // refuse them.
    const std::vector<Case> cases = {
        {"tab separated", "version:1.4.0\tfile:aqualith-1.4.0.tar.gz", "1.4.0", "1.3.4", true},
        {"space separated, other fields", "timestamp:1 version:1.4.0 file:aqualith-1.4.0.tar.gz hashed", "v1.4.0",
         "1.3.4", true},
        {"older release announced as newer", "version:1.3.5\tfile:aqualith-1.4.0.tar.gz", "9.9.9", "1.3.4", false},
        {"same text, other number form", "version:1.4\tfile:aqualith-1.4.0.tar.gz", "1.4.0", "1.3.4", false},
        {"not newer than the running one", "version:1.3.4\tfile:aqualith-1.4.0.tar.gz", "1.3.4", "1.3.4", false},
        {"older than the running one", "version:1.2.0\tfile:aqualith-1.4.0.tar.gz", "1.2.0", "1.3.4", false},
        {"another file", "version:1.4.0\tfile:aqualith-1.4.0-beta.tar.gz", "1.4.0", "1.3.4", false},
        {"no version", "file:aqualith-1.4.0.tar.gz", "1.4.0", "1.3.4", false},
        {"no file", "version:1.4.0", "1.4.0", "1.3.4", false},
        {"version given twice", "version:1.4.0 version:1.3.0 file:aqualith-1.4.0.tar.gz", "1.4.0", "1.3.4", false},
        {"minisign's own comment", "", "1.4.0", "1.3.4", false},
    };
    for (const auto& c : cases) {
        // A case without a comment calls minisign without -t, so the tool writes its own trusted
        // comment, which must not pass for a release.
        const std::string signature = c.comment.empty() ? [&] {
            std::string sig = dir.path / "default.minisig";
            EXPECT_EQ(test::run({"minisign", "-S", "-s", key.sec.string(), "-m", file.string(), "-x", sig}), 0);
            return test::base64(test::readText(sig));
        }() : key.sign(file, false, c.comment);
        // Verification has to succeed even in the refused cases. This shows that a genuine
        // signature is not enough and that the refusal comes from checkSignedRelease.
        const std::string comment = verifyMinisign(pub(), signature, file);
        if (!c.comment.empty()) {
            EXPECT_EQ(comment, c.comment) << c.what;
        }
        if (c.accepted) {
            EXPECT_NO_THROW(checkSignedRelease(comment, c.announced, url, c.running)) << c.what;
        } else {
            EXPECT_THROW(checkSignedRelease(comment, c.announced, url, c.running), SignatureError) << c.what;
        }
    }
    EXPECT_EQ(packageFileName("https://h/a/b/pkg.tar.gz#frag"), "pkg.tar.gz");
    // A URL without a path gives an empty name, not the host, so a host can never match a signed
    // file name.
    EXPECT_EQ(packageFileName("https://h"), "");
    EXPECT_EQ(packageFileName("https://h/dir/"), "");
}

}  // namespace
}  // namespace aq
