#include "store/user_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "store/text_codec.h"
#include "temp_dir.h"

namespace aq {
namespace {

using nlohmann::json;

struct UserStoreTest : ::testing::Test {
    test::TempDir dir;
    std::filesystem::path keyFile = TokenProtector::keyFileFor(dir.db());
    LocalStore store{dir.db()};

    json storedRecord() { return json::parse(decodeText(store.get(kUserStoreKey))); }
    void putRecord(const std::string& jsonText) { store.set(kUserStoreKey, encodeText(jsonText)); }

    void logIn(UserStore& users) {
        users.setUserData({{"uid", "42"}, {"userName", "13800000000"}, {"nickName", "张工"}, {"avatarPath", ""}});
        users.setTokens("acc-token", "ref-token");
    }
};

TEST_F(UserStoreTest, StartsEmptyAndLoggedOut) {
    TokenProtector protector(keyFile);
    UserStore users(store, protector);
    EXPECT_EQ(users.get(), UserRecord{});
    EXPECT_FALSE(users.isLoggedInUser());
    EXPECT_EQ(store.get(kUserStoreKey), "");  // nothing written until a change
}

TEST_F(UserStoreTest, RecordSurvivesRestartWithFieldsInOrder) {
    {
        TokenProtector protector(keyFile);
        UserStore users(store, protector);
        logIn(users);
        users.setHaveGDReply(true);
    }
    json record = storedRecord();
    std::vector<std::string> names;
    for (auto it = record.begin(); it != record.end(); ++it) names.push_back(it.key());
    // nlohmann::json sorts keys: check the raw text for the order instead.
    std::string raw = decodeText(store.get(kUserStoreKey));
    size_t pos = 0;
    for (const char* name :
         {"uid", "userName", "nickName", "avatarPath", "loginType", "accessToken", "refreshToken", "haveGDReply"}) {
        size_t at = raw.find(std::string("\"") + name + "\":");
        ASSERT_NE(at, std::string::npos) << name;
        EXPECT_GT(at, pos) << name;
        pos = at;
    }
    EXPECT_EQ(names.size(), 8u);

    TokenProtector protector(keyFile);
    UserStore users(store, protector);
    EXPECT_EQ(users.get().uid, "42");
    EXPECT_EQ(users.get().nickName, "张工");
    EXPECT_EQ(users.get().loginType, "TEL");
    EXPECT_EQ(users.get().accessToken, "acc-token");
    EXPECT_EQ(users.get().refreshToken, "ref-token");
    EXPECT_TRUE(users.get().haveGDReply);
    EXPECT_TRUE(users.isLoggedInUser());
}

TEST_F(UserStoreTest, TokensAreNeverStoredInTheClear) {
    {
        TokenProtector protector(keyFile);
        UserStore users(store, protector);
        logIn(users);
    }
    json record = storedRecord();
    EXPECT_EQ(record["uid"], "42");
    for (const char* name : {"accessToken", "refreshToken"}) {
        std::string stored = record[name];
        EXPECT_TRUE(TokenProtector::isProtected(stored)) << stored;
        EXPECT_EQ(stored.find("token"), std::string::npos) << stored;
    }
    EXPECT_NE(record["accessToken"], record["refreshToken"]);

    struct stat st {};
    ASSERT_EQ(::stat(keyFile.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 32);
    EXPECT_EQ(keyFile.parent_path(), dir.db().parent_path());
}

TEST_F(UserStoreTest, ClearTokensAreReadAndWrittenBackProtected) {
    putRecord(R"({"uid":"7","userName":"1","nickName":"n","avatarPath":"","loginType":"TEL",)"
              R"("accessToken":"plain-a","refreshToken":"plain-r","haveGDReply":false})");
    TokenProtector protector(keyFile);
    UserStore users(store, protector);
    EXPECT_EQ(users.get().accessToken, "plain-a");
    EXPECT_TRUE(users.isLoggedInUser());

    users.setHaveGDReply(true);
    json record = storedRecord();
    EXPECT_TRUE(TokenProtector::isProtected(record["accessToken"].get<std::string>()));
    EXPECT_TRUE(TokenProtector::isProtected(record["refreshToken"].get<std::string>()));
    UserStore again(store, protector);
    EXPECT_EQ(again.get().accessToken, "plain-a");
    EXPECT_EQ(again.get().refreshToken, "plain-r");
}

TEST_F(UserStoreTest, TokensUnreadableWithAnotherKeyMeanLoggedOut) {
    {
        TokenProtector protector(keyFile);
        UserStore users(store, protector);
        logIn(users);
    }
    std::filesystem::remove(keyFile);  // as if the database were copied to another account
    TokenProtector other(keyFile);
    UserStore users(store, other);
    EXPECT_EQ(users.get().uid, "42");
    EXPECT_EQ(users.get().accessToken, "");
    EXPECT_FALSE(users.isLoggedInUser());
}

TEST_F(UserStoreTest, TamperedTokenIsRejected) {
    {
        TokenProtector protector(keyFile);
        UserStore users(store, protector);
        logIn(users);
    }
    json record = storedRecord();
    std::string token = record["accessToken"];
    token.back() = token.back() == 'A' ? 'B' : 'A';
    record["accessToken"] = token;
    putRecord(record.dump());
    TokenProtector protector(keyFile);
    UserStore users(store, protector);
    EXPECT_EQ(users.get().accessToken, "");
    EXPECT_EQ(users.get().refreshToken, "ref-token");
}

TEST_F(UserStoreTest, DamagedKeyFileIsReplacedSoLoginsPersistAgain) {
    {
        std::FILE* f = std::fopen(keyFile.c_str(), "wb");
        std::fputs("short", f);
        std::fclose(f);
        ::chmod(keyFile.c_str(), 0644);
    }
    {
        TokenProtector protector(keyFile);
        UserStore users(store, protector);
        logIn(users);
    }
    struct stat st {};
    ASSERT_EQ(::stat(keyFile.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 32);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(TokenProtector::isProtected(storedRecord()["accessToken"].get<std::string>()));

    TokenProtector protector(keyFile);
    UserStore users(store, protector);
    EXPECT_EQ(users.get().accessToken, "acc-token");
    EXPECT_TRUE(users.isLoggedInUser());
}

TEST_F(UserStoreTest, RecordMissingFieldsKeepsDefaults) {
    putRecord(R"({"uid":"9","nickName":"老用户"})");
    TokenProtector protector(keyFile);
    UserStore users(store, protector);
    EXPECT_EQ(users.get().uid, "9");
    EXPECT_EQ(users.get().nickName, "老用户");
    EXPECT_EQ(users.get().userName, "");
    EXPECT_EQ(users.get().loginType, "");
    EXPECT_FALSE(users.get().haveGDReply);
}

TEST_F(UserStoreTest, UnreadableRecordIsIgnoredSilently) {
    for (const char* text : {"%%%", "e30", "W10", "eyJ1aWQiOg"}) {  // "", "{}", "[]", "{"uid":
        store.set(kUserStoreKey, text);
        TokenProtector protector(keyFile);
        UserStore users(store, protector);
        EXPECT_EQ(users.get(), UserRecord{}) << text;
    }
}

TEST_F(UserStoreTest, SetUserDataTakesOnlyTheAccountFields) {
    TokenProtector protector(keyFile);
    UserStore users(store, protector);
    users.setTokens("a", "r");
    users.setHaveGDReply(true);
    users.setUserData({{"uid", 1001},
                       {"userName", "13900000000"},
                       {"nickName", "李工"},
                       {"accessToken", "ignored"},
                       {"haveGDReply", false}});
    EXPECT_EQ(users.get().uid, "1001");
    EXPECT_EQ(users.get().avatarPath, "");
    EXPECT_EQ(users.get().loginType, "TEL");
    EXPECT_EQ(users.get().accessToken, "a");
    EXPECT_TRUE(users.get().haveGDReply);
}

TEST_F(UserStoreTest, ClearUserDataEmptiesEverythingOnDisk) {
    TokenProtector protector(keyFile);
    {
        UserStore users(store, protector);
        logIn(users);
        users.setHaveGDReply(true);
        users.clearUserData();
        EXPECT_EQ(users.get(), UserRecord{});
    }
    UserStore users(store, protector);
    EXPECT_EQ(users.get(), UserRecord{});
    EXPECT_EQ(storedRecord()["accessToken"], "");
}

TEST_F(UserStoreTest, LoggedInNeedsUidAndBothTokensAfterTrimming) {
    struct Case {
        std::string uid, access, refresh;
        bool loggedIn;
    };
    const Case cases[] = {
        {"1", "a", "r", true},         {"", "a", "r", false},       {"1", "", "r", false},
        {"1", "a", "", false},         {" \t", "a", "r", false},    {"1", "\u3000", "r", false},
        {"1", "a", "\u00A0\n", false}, {" 1 ", " a ", " r ", true},
    };
    TokenProtector protector(keyFile);
    UserStore users(store, protector);
    for (const auto& c : cases) {
        users.update([&](UserRecord& u) {
            u.uid = c.uid;
            u.accessToken = c.access;
            u.refreshToken = c.refresh;
        });
        EXPECT_EQ(users.isLoggedInUser(), c.loggedIn) << '[' << c.uid << "][" << c.access << "][" << c.refresh << ']';
    }
}

}  // namespace
}  // namespace aq
