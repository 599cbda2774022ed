// Stores the program cannot use are set aside and replaced, carrying what can
// still be read; the store's files are the user's alone.
#include <sqlite3.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <gtest/gtest.h>

#include "store/cache.h"
#include "store/device_id.h"
#include "store/local_store.h"
#include "store/option_store.h"
#include "store/text_codec.h"
#include "store/user_store.h"
#include "temp_dir.h"

namespace aq {
namespace {

using test::TempDir;
namespace fs = std::filesystem;

unsigned modeOf(const fs::path& p) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

void sql(const fs::path& file, const char* statements) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* err = nullptr;
    EXPECT_EQ(sqlite3_exec(db, statements, nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
    sqlite3_free(err);
    sqlite3_close(db);
}

std::vector<fs::path> asideFiles(const fs::path& folder) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().find(".damaged-") != std::string::npos &&
            e.path().filename().string().find("-wal") == std::string::npos &&
            e.path().filename().string().find("-shm") == std::string::npos)
            out.push_back(e.path());
    return out;
}

struct UmaskGuard {
    mode_t old;
    explicit UmaskGuard(mode_t m) : old(::umask(m)) {}
    ~UmaskGuard() { ::umask(old); }
};

TEST(StoreFiles, FolderAndFilesAreTheUsersAloneWhateverTheUmask) {
    UmaskGuard loose(0);
    TempDir dir;
    const fs::path folder = dir.path / "share" / "aqualith";
    const fs::path file = folder / "store.db";
    {
        LocalStore store(file);
        store.set("k", "v");
        EXPECT_EQ(modeOf(folder), 0700u);
        for (const char* suffix : {"", "-wal", "-shm"}) {
            ASSERT_TRUE(fs::exists(file.string() + suffix)) << suffix;
            EXPECT_EQ(modeOf(file.string() + suffix), 0600u) << suffix;
        }
    }
    // Files and a folder left readable by an older run are tightened; another
    // handle keeps the journals of that run open meanwhile.
    ::chmod(folder.c_str(), 0755);
    ::chmod(file.c_str(), 0644);
    sqlite3* older = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &older), SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(older, "PRAGMA journal_mode=WAL; INSERT INTO kv VALUES ('o', 'p');", nullptr, nullptr, nullptr),
        SQLITE_OK);
    ASSERT_EQ(modeOf(file.string() + "-wal"), 0644u);
    makePrivateFolder(folder);
    LocalStore again(file);
    again.set("k", "w");
    EXPECT_EQ(again.get("o"), "p");
    EXPECT_EQ(modeOf(folder), 0700u);
    for (const char* suffix : {"", "-wal", "-shm"}) EXPECT_EQ(modeOf(file.string() + suffix), 0600u) << suffix;
    sqlite3_close(older);
}

// Each of these stopped the program at every start.
TEST(StoreDamage, UnusableFilesAreSetAsideAndANewStoreOpens) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
    };
    const std::vector<Case> cases = {
        {"kv of another schema",
         [](const fs::path& f) { sql(f, "CREATE TABLE kv (key TEXT, val TEXT); INSERT INTO kv VALUES ('a', 'b');"); }},
        {"another program's tables", [](const fs::path& f) { sql(f, "CREATE TABLE notes (id INTEGER, body TEXT);"); }},
        {"a directory", [](const fs::path& f) { fs::create_directories(f / "inside"); }},
        {"not a database", [](const fs::path& f) { std::ofstream(f, std::ios::binary) << std::string(8192, 'x'); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        c.make(dir.db());
        EXPECT_THROW(LocalStore{dir.db()}, StoreError);
        const auto aside = setAsideUnreadableStore(dir.db());
        ASSERT_TRUE(aside.has_value());
        EXPECT_TRUE(fs::exists(*aside));
        LocalStore fresh(dir.db());
        EXPECT_EQ(fresh.get("a"), "");
        fresh.set("a", "new");
        EXPECT_EQ(fresh.get("a"), "new");
        EXPECT_EQ(setAsideUnreadableStore(dir.db()), std::nullopt);
    }
}

// A value long enough to need overflow pages, with the first overflow page's
// link to the next one broken: the store opens, and the damage shows only
// when that value is read.
void breakOverflowChain(const fs::path& file, const std::string& value) {
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(f)), {});
    const std::size_t page = 4096;
    // An overflow page: a 4-byte link to the next one, then the value's bytes.
    for (std::size_t at = page; at + page <= bytes.size(); at += page) {
        const std::uint32_t next = (std::uint8_t)bytes[at] << 24 | (std::uint8_t)bytes[at + 1] << 16 |
                                   (std::uint8_t)bytes[at + 2] << 8 | (std::uint8_t)bytes[at + 3];
        if (next == 0 || value.find(bytes.substr(at + 4, 64)) == std::string::npos) continue;
        f.clear();
        f.seekp(static_cast<std::streamoff>(at));
        f.write("\x7f\x00\x00\x01", 4);
        return;
    }
    FAIL() << "no overflow page found";
}

TEST(StoreDamage, CorruptionFoundLaterSetsTheStoreAsideAndKeepsTheUserLoggedIn) {
    TempDir dir;
    const fs::path keyFile = TokenProtector::keyFileFor(dir.db());
    std::string big;
    for (int i = 0; big.size() < 40000; ++i) big += "row" + std::to_string(i) + ";";
    const std::string form = encodeText(R"({"data":{"S_流量_ls":"1.5"},"ver":18,"save":1})");
    {
        LocalStore store(dir.db());
        TokenProtector protector(keyFile);
        UserStore users(store, protector);
        users.setUserData({{"uid", "42"}, {"userName", "13800000000"}, {"nickName", "张工"}, {"avatarPath", ""}});
        users.setTokens("access-token", "refresh-token");
        OptionStore options(store);
        options.update([](Options& o) { o.decimalPlaces = 4; });
        store.set(kDeviceIdKey, "1700000000000123");
        store.set(encodeText("save_1001"), form);
        store.set(encodeText("datebase_pipe"), big);
    }
    breakOverflowChain(dir.db(), big);

    LocalStore store(dir.db());  // the damage is not on the pages read at start
    std::vector<fs::path> reported;
    store.onSetAside([&](const fs::path& p) { reported.push_back(p); });
    EXPECT_EQ(store.get(encodeText("datebase_pipe")), "");  // the damaged value is gone, not an error
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(asideFiles(dir.path), reported);

    // Reads and writes work from now on, and the records came along.
    store.set("after", "ok");
    EXPECT_EQ(store.get("after"), "ok");
    EXPECT_EQ(store.get(encodeText("save_1001")), form);
    EXPECT_EQ(store.get(kDeviceIdKey), "1700000000000123");
    TokenProtector protector(keyFile);
    UserStore users(store, protector);
    EXPECT_TRUE(users.isLoggedInUser());
    EXPECT_EQ(users.get().userName, "13800000000");
    EXPECT_EQ(users.get().accessToken, "access-token");
    OptionStore options(store);
    EXPECT_EQ(options.get().decimalPlaces, 4);
    EXPECT_EQ(reported.size(), 1u);
}

TEST(StoreDamage, SetAsideAtStartCarriesWhatCanBeRead) {
    TempDir dir;
    {
        LocalStore store(dir.db());
        store.set(kUserStoreKey, "user-record");
        store.set(kOptionStoreKey, "option-record");
        store.set(encodeText("save_3003"), "form");
        store.set(encodeText("datebase_pipe"), "reference table");  // fetched again, not carried
    }
    // The foreign table makes it unusable; our rows are still readable.
    sql(dir.db(), "CREATE TABLE other (x);");
    const auto aside = setAsideUnreadableStore(dir.db());
    ASSERT_TRUE(aside.has_value());
    LocalStore fresh(dir.db());
    EXPECT_EQ(fresh.get(kUserStoreKey), "user-record");
    EXPECT_EQ(fresh.get(kOptionStoreKey), "option-record");
    EXPECT_EQ(fresh.get(encodeText("save_3003")), "form");
    EXPECT_EQ(fresh.get(encodeText("datebase_pipe")), "");
}

}  // namespace
}  // namespace aq
