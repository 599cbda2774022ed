#include "gateway/db.h"

#include <unistd.h>

namespace aq::gw {

namespace {

// SQLite's own busy wait sleeps up to 100 ms between tries; with several
// workers taking turns at short transactions, 1 ms steps keep the wait short.
int waitBriefly(void*, int tries) {
  if (tries >= 5000) return 0;
  ::usleep(1000);
  return 1;
}

}  // namespace

Db::Db(const std::filesystem::path& file) {
  int rc = sqlite3_open_v2(file.c_str(), &db_,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                           nullptr);
  if (rc != SQLITE_OK) {
    std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    db_ = nullptr;
    throw DbError("cannot open database " + file.string() + ": " + msg);
  }
  sqlite3_busy_handler(db_, waitBriefly, nullptr);
  exec("PRAGMA journal_mode=WAL");
  exec("PRAGMA foreign_keys=ON");
  // A reply is sent after its commit: FULL makes the commit survive power loss too.
  exec("PRAGMA synchronous=FULL");
}

Db::~Db() { sqlite3_close(db_); }

void Db::exec(const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::string msg = err ? err : "unknown error";
    sqlite3_free(err);
    throw DbError(msg);
  }
}

Stmt Db::prepare(std::string_view sql) { return Stmt(db_, sql); }
int64_t Db::lastInsertId() const { return sqlite3_last_insert_rowid(db_); }
int Db::changes() const { return sqlite3_changes(db_); }

Stmt::Stmt(sqlite3* db, std::string_view sql) : db_(db) {
  check(sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &st_, nullptr));
}

Stmt::~Stmt() { sqlite3_finalize(st_); }

void Stmt::check(int rc) const {
  if (rc != SQLITE_OK) throw DbError(sqlite3_errmsg(db_));
}

void Stmt::bindOne(int i, int64_t v) { check(sqlite3_bind_int64(st_, i, v)); }
void Stmt::bindOne(int i, std::string_view v) {
  check(sqlite3_bind_text(st_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
}
void Stmt::bindOne(int i, const std::vector<unsigned char>& v) {
  check(sqlite3_bind_blob(st_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
}
void Stmt::bindOne(int i, std::nullopt_t) { check(sqlite3_bind_null(st_, i)); }

bool Stmt::step() {
  int rc = sqlite3_step(st_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  throw DbError(sqlite3_errmsg(db_));
}

void Stmt::run() {
  while (step()) {
  }
}

int64_t Stmt::i64(int col) const { return sqlite3_column_int64(st_, col); }
std::string Stmt::text(int col) const {
  auto p = reinterpret_cast<const char*>(sqlite3_column_text(st_, col));
  return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(st_, col))) : std::string();
}
std::vector<unsigned char> Stmt::blob(int col) const {
  auto p = static_cast<const unsigned char*>(sqlite3_column_blob(st_, col));
  return p ? std::vector<unsigned char>(p, p + sqlite3_column_bytes(st_, col))
           : std::vector<unsigned char>();
}
bool Stmt::isNull(int col) const { return sqlite3_column_type(st_, col) == SQLITE_NULL; }

Transaction::Transaction(Db& db) : db_(db) { db_.exec("BEGIN IMMEDIATE"); }
Transaction::~Transaction() {
  if (!done_) {
    try {
      db_.exec("ROLLBACK");
    } catch (...) {
    }
  }
}
void Transaction::commit() {
  db_.exec("COMMIT");
  done_ = true;
}

}  // namespace aq::gw
