// Which release a manifest offers this program.
#include <gtest/gtest.h>

#include "app/release_manifest.h"

namespace aq {
namespace {

using nlohmann::json;

TEST(ReleaseManifest, VersionsCompareByNumberPerPart) {
    struct Case {
        const char* a;
        const char* b;
        int want;
    };
    for (const Case& c : std::initializer_list<Case>{{"1.3.4", "1.3.4", 0},
                                                     {"1.3.10", "1.3.9", 1},
                                                     {"1.4", "1.3.99", 1},
                                                     {"1.3", "1.3.0", 0},
                                                     {"2.0.0", "10.0.0", -1},
                                                     {"1.3.4.1", "1.3.4", 1}})
        EXPECT_EQ(compareVersions(c.a, c.b), c.want) << c.a << " vs " << c.b;
    // "v1" is refused here although releaseFor takes "v1.3.5", so the leading v has to be removed
    // before versions are compared. "1234567890" is all digits and would fit a 32-bit int, so a
    // part is limited well before it could overflow.
    for (const char* bad : {"", "1..2", "1.x", "v1", "1.3.4-beta", "1234567890"})
        EXPECT_THROW(compareVersions(bad, "1.0"), std::invalid_argument) << bad;
}

json manifest(const std::string& version, json entry) {
    return {
        {"version", version}, {"notes", "说明"}, {"pub_date", "2026-12-10"}, {"platforms", {{"linux-x86_64", entry}}}};
}

TEST(ReleaseManifest, OffersOnlyANewerVersionForThisPlatform) {
    // The digest is given in capitals and expected back in small letters, so later comparisons
    // need only one form.
    json entry{{"url", "http://h/p.tar.gz"}, {"signature", "c2ln"}, {"size", 12}, {"sha256", std::string(64, 'A')}};
    // An equal or older version gives an empty result, not an exception; exceptions are kept for
    // manifests that cannot be used.
    EXPECT_FALSE(releaseFor(manifest("1.3.4", entry), "linux-x86_64", "1.3.4"));
    EXPECT_FALSE(releaseFor(manifest("1.2.9", entry), "linux-x86_64", "1.3.4"));
    auto r = releaseFor(manifest("v1.3.5", entry), "linux-x86_64", "1.3.4");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->version, "1.3.5");
    EXPECT_EQ(r->notes, "说明");
    EXPECT_EQ(r->url, "http://h/p.tar.gz");
    EXPECT_EQ(r->size, 12u);
    EXPECT_EQ(r->sha256, std::string(64, 'a'));
    // Size and digest are optional.
    auto plain =
        releaseFor(manifest("1.4.0", {{"url", "https://h/p"}, {"signature", "c2ln"}}), "linux-x86_64", "1.3.4");
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->size);
    EXPECT_FALSE(plain->sha256);
}

TEST(ReleaseManifest, UnusableManifestsAreRefusedWithAReason) {
    json good{{"url", "https://h/p"}, {"signature", "c2ln"}};
    // Each call copies the good entry and sets one field, so a case has a single fault. Version
    // 1.4.0 is newer than the running 1.3.4, so a refusal cannot come from the version.
    auto with = [&](const char* k, json v) {
        json e = good;
        e[k] = v;
        return manifest("1.4.0", e);
    };
    struct Case {
        const char* what;
        json m;
    };
    std::vector<Case> cases = {
        {"not an object", json::array()},
        {"bad version", manifest("1.4-rc", good)},
        {"other platform only", json{{"version", "1.4.0"}, {"platforms", {{"windows-x86_64", good}}}}},
        {"file url", with("url", "file:///etc/passwd")},
        {"no signature", with("signature", "")},
        {"size zero", with("size", 0)},
        {"size text", with("size", "12")},
        {"short digest", with("sha256", "abc")},
    };
    // compareVersions reports a bad version as std::invalid_argument, which is not a
    // std::runtime_error, so releaseFor has to turn it into one for the "1.4-rc" case.
    for (const auto& c : cases) EXPECT_THROW(releaseFor(c.m, "linux-x86_64", "1.3.4"), std::runtime_error) << c.what;
}

TEST(ReleaseManifest, PlatformKeyNamesSystemAndArchitecture) {
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The rest of the key depends on the machine.
    EXPECT_EQ(platformKey().rfind("linux-", 0), 0u) << platformKey();
}

}  // namespace
}  // namespace aq
