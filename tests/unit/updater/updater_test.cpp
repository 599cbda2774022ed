// The updater against the real service on loopback: the manifest, the
// download with its progress, verification, and the hand-over.
#include <gtest/gtest.h>

#include "app/commands.h"
#include "app/updater.h"
#include "fixture.h"
#include "gateway_process.h"

namespace aq {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// One progress report, kept in order of arrival so that a test can check the whole sequence.
struct Event {
    std::string name;
    json data;
};

// Runs the updater against a real gateway that serves the files folder, with installs going to a
// separate root. A test publishes a package, starts the gateway, builds an updater with make and
// drives it through wait or the loop. make reads the gateway's address, so startGateway has to
// come first.
struct UpdaterTest : ::testing::Test {
    test::Folder dir;
    test::SigningKey key{dir.path};
    fs::path files = dir.path / "files";
    fs::path root = dir.path / "install";
    std::unique_ptr<test::GatewayProcess> gateway;
    QueueLoop loop;
    // Collects the program paths the updater wants to start, so a test can see the hand-over
    // without anything being launched.
    std::vector<fs::path> handedOver;

    // publish copies into this folder, and copy_file does not create missing directories.
    void SetUp() override { fs::create_directories(files / "releases"); }

    static std::string fileFor(const std::string& version) { return "aqualith-" + version + ".tar.gz"; }
    // Signed for the release it is published as.
    std::string signFor(const fs::path& package, const std::string& version = "1.4.0") {
        // The signature covers the version and the file name as well as the content, so a package
        // signed for one version does not pass when published as another.
        return key.signRelease(package, version, fileFor(version));
    }

    // Publishes `package` as `version` with the given signature and manifest extras.
    void publish(const fs::path& package, const std::string& signature, json extra = json::object(),
                 const std::string& version = "1.4.0") {
        // Cases publish the same version again and again, and without this option copy_file would
        // fail on the existing file.
        fs::copy_file(package, files / "releases" / fileFor(version), fs::copy_options::overwrite_existing);
        // The URL has no host, so a package can be published before the gateway has an address.
        json entry{{"url", "/apis/releases/" + fileFor(version)}, {"signature", signature}};
        // Extras replace fields of the same name and add new ones, which lets a case state a wrong
        // size or digest beside a good signature.
        entry.update(extra);
        json m{{"version", version},
               {"version_code", 19},
               {"notes", "新功能"},
               {"pub_date", "2026-12-10T00:00:00Z"},
               {"platforms", {{platformKey(), entry}}}};
        test::writeText(files / "releases" / "manifest.json", m.dump());
    }

    void startGateway() {
        gateway = std::make_unique<test::GatewayProcess>(AQ_GATEWAY_BIN, AQ_TEST_DATA_DIR, dir.path,
                                                         std::vector<std::string>{"--files", files.string()});
    }

    Updater make(const std::string& publicKey) {
        UpdaterConfig c;
        c.endpoint = gateway->url() + "/apis/api_gateway.php?act=updateManifest";
        c.publicKey = publicKey;
        c.installRoot = root;
        c.runningVersion = "1.3.4";
        c.platform = platformKey();
        // The callback only records the path. It holds a pointer to the fixture, so the updater
        // must not outlive the test.
        return Updater(loop, c, [this](const fs::path& p) { handedOver.push_back(p); });
    }

    // Turns a call that answers later into one that returns its result, by running the loop until
    // the callback has filled it in. After 30 seconds without an answer the test is marked failed,
    // and the caller gets an unsuccessful result instead of an empty one.
    UpdaterResult wait(const std::function<void(UpdaterDone)>& call) {
        std::optional<UpdaterResult> got;
        call([&](const UpdaterResult& r) { got = r; });
        EXPECT_TRUE(loop.runUntil([&] { return got.has_value(); }, std::chrono::seconds(30)));
        return got.value_or(UpdaterResult{false, nullptr, "no answer"});
    }
};

TEST_F(UpdaterTest, OffersDownloadsVerifiesAndInstallsWithProgress) {
    const fs::path pkg = dir.path / "pkg.tar.gz";
    auto tree = test::programTree("1.4.0");
    tree.push_back(test::file("share/aqualith/big", std::string(300000, 'z')));
    test::writeTarGz(pkg, tree);
    publish(pkg, signFor(pkg));
    startGateway();
    Updater updater = make(key.setting());

    UpdaterResult offer = wait([&](UpdaterDone d) { updater.check(d); });
    ASSERT_TRUE(offer.ok) << offer.error;
    EXPECT_EQ(offer.value["version"], "1.4.0");
    EXPECT_EQ(offer.value["currentVersion"], "1.3.4");
    EXPECT_EQ(offer.value["body"], "新功能");

    std::vector<Event> events;
    std::optional<UpdaterResult> failed;
    // The second callback reports failure only. Success shows itself through the hand-over, so the
    // loop below waits for whichever comes first.
    updater.downloadAndInstall(
        [&](const std::string& e, const json& data) {
            events.push_back({e, data});
        },
        [&](const UpdaterResult& r) { failed = r; });
    ASSERT_TRUE(loop.runUntil([&] { return failed || !handedOver.empty(); }, std::chrono::seconds(30)));
    ASSERT_FALSE(failed) << failed->error;
    // Delivers what is still queued at the hand-over, so the events are complete before they are
    // counted.
    loop.runPending();
    // Progress counts the bytes of the compressed package, not of the unpacked tree, where one
    // file alone has 300,000.
    const auto size = fs::file_size(pkg);
    // The least possible is Started, one Progress and Finished.
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front().name, "Started");
    EXPECT_EQ(events.front().data["contentLength"], size);
    EXPECT_EQ(events.back().name, "Finished");
    std::uint64_t received = 0;
    // Leaves out the first and the last event. With three events only index 1 is visited, since 2
    // + 1 is no longer below 3.
    for (std::size_t i = 1; i + 1 < events.size(); ++i) {
        EXPECT_EQ(events[i].name, "Progress");
        received += events[i].data["chunkLength"].get<std::uint64_t>();
    }
    EXPECT_EQ(received, size);
    ASSERT_EQ(handedOver.size(), 1u);
    // The root is resolved first because the updater reports a resolved path, which can differ in
    // text if the test folder lies behind a link. The path goes through "current", so it is the
    // same for any version.
    EXPECT_EQ(handedOver[0], fs::weakly_canonical(root) / "current/bin/aqualith");
    EXPECT_EQ(test::readText(root / "current/share/aqualith/VERSION"), "1.4.0\n");
    // The downloaded package must not be left behind after a successful install.
    EXPECT_TRUE(fs::is_empty(root / "downloads"));
}

TEST_F(UpdaterTest, NothingNewerMeansNoUpdate) {
    startGateway();  // no manifest published: 204
    Updater updater = make(key.setting());
    UpdaterResult r = wait([&](UpdaterDone d) { updater.check(d); });
    ASSERT_TRUE(r.ok) << r.error;
    // Having no update counts as success with a null value, so a caller must look at the value and
    // not just at ok.
    EXPECT_TRUE(r.value.is_null());
    // With no offer from a check there is nothing to download, and the refusal comes through the
    // callback instead of an exception.
    r = wait([&](UpdaterDone d) { updater.downloadAndInstall({}, d); });
    EXPECT_FALSE(r.ok);
}

TEST_F(UpdaterTest, ABadPackageIsNeverInstalled) {
    const fs::path pkg = dir.path / "pkg.tar.gz";
    test::writeTarGz(pkg, test::programTree("1.4.0"));
    const fs::path other = dir.path / "other.tar.gz";
    // The other version number gives this package different content, so a signature made for it
    // cannot fit the first one.
    test::writeTarGz(other, test::programTree("6.6.6"));
    test::Folder strangerDir;
    test::SigningKey stranger{strangerDir.path, "stranger"};

    struct Case {
        const char* what;
        // Publishing is put off until the case runs, because the cases write the same manifest.
        // Done while the list is built, only the last one would remain.
        std::function<void()> publishIt;
        std::string publicKey;
        std::string error;
    };
    std::vector<Case> cases = {
        {"signature of another file", [&] { publish(pkg, signFor(other)); }, key.setting(),
         "The signature verification failed"},
        {"signed by another key", [&] { publish(pkg, stranger.signRelease(pkg, "1.4.0", fileFor("1.4.0"))); },
         key.setting(), "The signature verification failed"},
        // An older release, validly signed for what it was, announced as a newer one.
        {"older release replayed as 9.9.9", [&] { publish(pkg, signFor(pkg, "1.3.5"), json::object(), "9.9.9"); },
         key.setting(), "The signature verification failed"},
        {"signed for another file name",
         [&] { publish(pkg, key.signRelease(pkg, "1.4.0", "aqualith-1.4.0-beta.tar.gz")); }, key.setting(),
         "The signature verification failed"},
        {"signature naming no version", [&] { publish(pkg, key.sign(pkg)); }, key.setting(),
         "The signature verification failed"},
        {"manifest size disagrees",
         [&] {
             // Signature and package are both good here, so the only fault is the size in the
             // manifest, and the user gets a message about that instead of the signature text.
             publish(pkg, signFor(pkg), {{"size", 1000000}});
         },
         key.setting(), "升级包大小与升级信息不符"},
        {"manifest digest disagrees",
         [&] {
             // Sixty-four digits are a well-formed digest, so the manifest passes the check and
             // the mismatch shows only against the downloaded package.
             publish(pkg, signFor(pkg), {{"sha256", std::string(64, '0')}});
         },
         key.setting(), "升级包摘要与升级信息不符"},
        {"no key configured", [&] { publish(pkg, signFor(pkg)); }, "", "未配置升级包签名公钥，无法升级"},
    };
    // Started once, before anything is published, so the gateway has to serve each new manifest
    // while it keeps running.
    startGateway();
    for (auto& c : cases) {
        c.publishIt();
        // A new updater for each case keeps an offer from an earlier one from being used.
        Updater updater = make(c.publicKey);
        // The check succeeds in every case, even with no key configured: these faults come to
        // light only at the download.
        ASSERT_TRUE(wait([&](UpdaterDone d) { updater.check(d); }).ok) << c.what;
        UpdaterResult r = wait([&](UpdaterDone d) { updater.downloadAndInstall({}, d); });
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_EQ(r.error, c.error) << c.what;
        // The cases share one install root, so this also confirms that no earlier case left a
        // program there.
        EXPECT_FALSE(fs::exists(root / "current")) << c.what;
        EXPECT_TRUE(handedOver.empty()) << c.what;
    }
}

TEST_F(UpdaterTest, CommandsCarryProgressEventsAndRefusals) {
    const fs::path pkg = dir.path / "pkg.tar.gz";
    test::writeTarGz(pkg, test::programTree("1.4.0"));
    publish(pkg, signFor(pkg));
    startGateway();
    Updater updater = make(key.setting());
    Commands commands;
    std::vector<std::string> seen;
    // Joins the event's name and its "event" field into one text, such as
    // "updater:progress:Started", so that order and kind can be compared together.
    commands.setEventSink(
        [&](const std::string& name, const json& p) { seen.push_back(name + ":" + p.value("event", "")); });
    UpdaterCommands updaterCommands(commands, updater);

    // Invokes a command and runs the loop until it replies. It suits only commands that do reply,
    // which a successful install does not.
    auto call = [&](const char* name) {
        std::optional<CommandReply> got;
        commands.invoke(name, json::object(), [&](CommandReply r) { got = std::move(r); });
        EXPECT_TRUE(loop.runUntil([&] { return got.has_value(); }, std::chrono::seconds(30)));
        return got.value_or(CommandReply{false, nullptr, "no answer"});
    };
    EXPECT_FALSE(call("updater.install").ok);  // nothing verified yet
    EXPECT_EQ(call("updater.check").result["version"], "1.4.0");
    CommandReply d = call("updater.download");
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(seen.front(), "updater:progress:Started");
    EXPECT_EQ(seen.back(), "updater:progress:Finished");
    // Through the commands, downloading and installing are separate steps: the package is verified
    // by now, but nothing is handed over until the install command.
    EXPECT_TRUE(handedOver.empty());
    bool replied = false;
    // Invoked directly because the helper above would wait its full 30 seconds for a reply that
    // does not come; the hand-over is the signal to wait for.
    commands.invoke("updater.install", json::object(), [&](CommandReply) { replied = true; });
    ASSERT_TRUE(loop.runUntil([&] { return !handedOver.empty(); }, std::chrono::seconds(30)));
    EXPECT_FALSE(replied);  // the program ends instead
}

}  // namespace
}  // namespace aq
