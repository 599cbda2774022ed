#include <sqlite3.h>
#include <unistd.h>

#include "gateway/db.h"

namespace aq::gw {
namespace {

// SQLite's own busy wait sleeps up to 100 ms between tries; with several
// workers taking turns at short transactions, 1 ms steps keep the wait short.
int waitBriefly(void*, int tries) {
    if (tries >= 5000) return 0;
    ::usleep(1000);
    return 1;
}

class SqliteStmt final : public StmtImpl {
public:
    SqliteStmt(sqlite3* db, std::string_view sql) : db_(db) {
        check(sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &st_, nullptr));
    }
    ~SqliteStmt() override { sqlite3_finalize(st_); }

    void bindInt(int i, int64_t v) override { check(sqlite3_bind_int64(st_, i, v)); }
    void bindText(int i, std::string_view v) override {
        check(sqlite3_bind_text(st_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
    }
    void bindBlob(int i, const std::vector<unsigned char>& v) override {
        check(sqlite3_bind_blob(st_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
    }
    void bindNull(int i) override { check(sqlite3_bind_null(st_, i)); }

    bool step() override {
        int rc = sqlite3_step(st_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        throw DbError(sqlite3_errmsg(db_));
    }

    int64_t i64(int col) const override { return sqlite3_column_int64(st_, col); }
    std::string text(int col) const override {
        auto p = reinterpret_cast<const char*>(sqlite3_column_text(st_, col));
        return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(st_, col))) : std::string();
    }
    std::vector<unsigned char> blob(int col) const override {
        auto p = static_cast<const unsigned char*>(sqlite3_column_blob(st_, col));
        return p ? std::vector<unsigned char>(p, p + sqlite3_column_bytes(st_, col)) : std::vector<unsigned char>();
    }
    bool isNull(int col) const override { return sqlite3_column_type(st_, col) == SQLITE_NULL; }

private:
    void check(int rc) const {
        if (rc != SQLITE_OK) throw DbError(sqlite3_errmsg(db_));
    }
    sqlite3* db_;
    sqlite3_stmt* st_ = nullptr;
};

class SqliteDb final : public Db {
public:
    explicit SqliteDb(const std::string& file) {
        int rc = sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                 nullptr);
        if (rc != SQLITE_OK) {
            std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            throw DbError("cannot open database " + file + ": " + msg);
        }
        sqlite3_busy_handler(db_, waitBriefly, nullptr);
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA foreign_keys=ON");
        // A reply is sent after its commit: FULL makes the commit survive power loss too.
        exec("PRAGMA synchronous=FULL");
    }
    ~SqliteDb() override { sqlite3_close(db_); }
    SqliteDb(const SqliteDb&) = delete;
    SqliteDb& operator=(const SqliteDb&) = delete;

    Dialect dialect() const override { return Dialect::Sqlite; }

    void exec(const std::string& sql) override {
        char* err = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
            std::string msg = err ? err : "unknown error";
            sqlite3_free(err);
            throw DbError(msg);
        }
    }
    Stmt prepare(std::string_view sql) override { return Stmt(std::make_unique<SqliteStmt>(db_, sql)); }
    void begin() override { exec("BEGIN IMMEDIATE"); }
    void commit() override { exec("COMMIT"); }
    void rollback() override { exec("ROLLBACK"); }

    int64_t schemaVersion() override {
        auto st = prepare("PRAGMA user_version");
        return st.step() ? st.i64(0) : 0;
    }
    void setSchemaVersion(int64_t v) override { exec("PRAGMA user_version=" + std::to_string(v)); }

private:
    sqlite3* db_ = nullptr;
};

}  // namespace

std::unique_ptr<Db> openSqlite(const std::string& file) { return std::make_unique<SqliteDb>(file); }

bool isPostgresTarget(std::string_view t) { return t.starts_with("postgresql://") || t.starts_with("postgres://"); }

std::unique_ptr<Db> openDb(const std::string& target) {
    return isPostgresTarget(target) ? openPostgres(target) : openSqlite(target);
}

}  // namespace aq::gw
