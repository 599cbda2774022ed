// The store interface itself, on whichever engine this run uses.
#include <gtest/gtest.h>

#include <climits>
#include <thread>

#include "gateway/db.h"
#include "harness.h"
#include "pg_cluster.h"

namespace aq::gw::test {
namespace {

// The target is built from dir, so dir must stay declared first. Tests declare the Store before
// their connections; locals are destroyed in reverse order, so connections close before the
// directory is removed.
struct Store {
    std::filesystem::path dir = makeTempDir("store");
    std::string target = freshStore(dir);
    ~Store() { std::filesystem::remove_all(dir); }
};

TEST(Store, ValuesComeBackAsTheyWent) {
    Store s;
    auto db = openDb(s.target);
    // The SQL goes through schemaSql because PostgreSQL has no BLOB type, and its INTEGER has 32
    // bits, too few for INT64_MAX.
    db->exec(schemaSql("CREATE TABLE t(i INTEGER, s TEXT, b BLOB)", db->dialect()));
    std::vector<unsigned char> bytes;
    // All 256 byte values, zero included, so a blob that is cut at a zero byte or treated as text
    // shows up.
    for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<unsigned char>(i));
    const std::string text = "中文 'quoted' ? \\ %s";
    db->prepare("INSERT INTO t(i, s, b) VALUES(?,?,?)").bind(int64_t{INT64_MAX}, text, bytes).run();
    // An empty string and an empty blob are stored beside the smallest integer, which later
    // identifies this row.
    db->prepare("INSERT INTO t(i, s, b) VALUES(?,?,?)")
        .bind(int64_t{INT64_MIN}, "", std::vector<unsigned char>{})
        .run();
    db->prepare("INSERT INTO t(i, s, b) VALUES(?,?,?)").bind(std::nullopt, std::nullopt, std::nullopt).run();

    auto st = db->prepare("SELECT i, s, b FROM t ORDER BY i");
    ASSERT_TRUE(st.step());
    // NULL sorts first on SQLite and last on PostgreSQL: find rows by content.
    std::vector<std::tuple<bool, int64_t, std::string, std::vector<unsigned char>>> rows;
    // The step above already stands on the first row, so it must be read before stepping again; a
    // plain while loop would lose it.
    do rows.emplace_back(st.isNull(0), st.i64(0), st.text(1), st.blob(2));
    while (st.step());
    ASSERT_EQ(rows.size(), 3u);
    int nulls = 0;
    for (auto& [isNull, i, str, blob] : rows) {
        if (isNull) {
            ++nulls;
            continue;
        }
        if (i == INT64_MAX) {
            EXPECT_EQ(str, text);
            EXPECT_EQ(blob, bytes);
        } else {
            EXPECT_EQ(i, INT64_MIN);
            EXPECT_EQ(str, "");
            EXPECT_TRUE(blob.empty());
        }
    }
    EXPECT_EQ(nulls, 1);

    // A question mark inside quotes is text, not a parameter.
    auto q = db->prepare("SELECT '?', ?");
    q.bind("x");
    ASSERT_TRUE(q.step());
    EXPECT_EQ(q.text(0), "?");
    EXPECT_EQ(q.text(1), "x");
}

TEST(Store, AnUnfinishedTransactionLeavesNothing) {
    Store s;
    auto db = openDb(s.target);
    db->exec("CREATE TABLE t(i INTEGER)");
    {
        // No commit follows, so leaving the block has to roll the insert back. The second block
        // differs only in its commit.
        Transaction tx(*db);
        db->prepare("INSERT INTO t(i) VALUES(?)").bind(1).run();
    }
    {
        Transaction tx(*db);
        db->prepare("INSERT INTO t(i) VALUES(?)").bind(2).run();
        tx.commit();
    }
    // Finding 2 and then no further row shows both halves: the committed row stayed and the
    // abandoned one is gone.
    auto st = db->prepare("SELECT i FROM t");
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.i64(0), 2);
    EXPECT_FALSE(st.step());
    // Preparing and stepping share one expression, so it does not matter which of them reports the
    // unknown column.
    EXPECT_THROW(db->prepare("SELECT nosuch FROM t").step(), DbError);
}

TEST(Store, AnOldSchemaComesUpToDateAndANewerOneIsRefused) {
    Store s;
    auto db = openDb(s.target);
    migrate(*db);
    // Back to the first schema, as a database made before the captcha numbering.
    {
        Transaction tx(*db);
        // The index goes first because SQLite refuses to drop a column that an index still uses.
        db->exec("DROP INDEX captchas_issue_no");
        db->exec("ALTER TABLE captchas DROP COLUMN issue_no");
        // The recorded version must go back together with the columns, as migrate relies on it to
        // decide which steps remain.
        db->setSchemaVersion(1);
        tx.commit();
    }
    // Rows written under the old schema show that the upgrade keeps data: the answer survives and
    // issue_no is filled with 0.
    db->exec("INSERT INTO sessions(id_hash, created_at, last_seen) VALUES('h', 1, 1)");
    db->exec("INSERT INTO captchas(session_hash, answer, expires_at) VALUES('h', '12345', 9)");
    migrate(*db);
    {
        auto st = db->prepare("SELECT answer, issue_no FROM captchas");
        ASSERT_TRUE(st.step());
        EXPECT_EQ(st.text(0), "12345");
        EXPECT_EQ(st.i64(1), 0);
    }
    migrate(*db);  // nothing left to do

    {
        Transaction tx(*db);
        const int64_t now = db->schemaVersion();
        // One above the version this code knows stands for a database used by a newer program;
        // migrate must throw and not work on it.
        db->setSchemaVersion(now + 1);
        tx.commit();
    }
    EXPECT_THROW(migrate(*db), DbError);
}

TEST(Store, AConnectionLostBetweenCallsIsOpenedAgain) {
    if (!onPostgres()) GTEST_SKIP() << "an SQLite file has no connection to lose";
    Store s;
    auto db = openDb(s.target);
    migrate(*db);
    int64_t pid = 0;
    {
        // The block ends this statement before the connection is cut, so nothing is in progress
        // when that happens.
        auto st = db->prepare("SELECT pg_backend_pid()");
        ASSERT_TRUE(st.step());
        pid = st.i64(0);
    }
    // As a restarted server would: the connection is cut from the other side.
    auto other = openDb(s.target);
    other->prepare("SELECT pg_terminate_backend(?)").bind(pid).run();
    // This is the first use after the cut, so reopening has to happen as the transaction begins,
    // before any work could be lost.
    Transaction tx(*db);
    db->prepare("INSERT INTO sessions(id_hash, created_at, last_seen) VALUES('x', 1, 1)").run();
    tx.commit();
    // Counting through the second connection shows that the row was really committed on the
    // server.
    auto st = other->prepare("SELECT count(*) FROM sessions");
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.i64(0), 1);
}

TEST(Store, InstancesStartingTogetherMigrateOnce) {
    Store s;
    // Four threads each open their own connection and race to migrate the same empty store.
    std::vector<std::thread> starts;
    std::atomic<int> failed{0};
    for (int i = 0; i < 4; ++i)
        starts.emplace_back([&] {
            // An exception leaving a thread's function would end the whole process, so it is
            // turned into a test failure here.
            try {
                auto db = openDb(s.target);
                migrate(*db);
            } catch (const std::exception& e) {
                ADD_FAILURE() << e.what();
                ++failed;
            }
        });
    for (auto& t : starts) t.join();
    EXPECT_EQ(failed, 0);
    auto db = openDb(s.target);
    // The query itself proves that the users table was created, and the join above guarantees that
    // every thread has finished.
    auto st = db->prepare("SELECT count(*) FROM users");
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.i64(0), 0);
}

}  // namespace
}  // namespace aq::gw::test
