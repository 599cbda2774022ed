#pragma once
// Thin RAII layer over SQLite: every statement is prepared and bound, never
// assembled from outside text.
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace aq::gw {

struct DbError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Stmt;

class Db {
 public:
  explicit Db(const std::filesystem::path& file);
  ~Db();
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;

  void exec(const char* sql);
  Stmt prepare(std::string_view sql);
  int64_t lastInsertId() const;
  int changes() const;
  sqlite3* raw() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

class Stmt {
 public:
  Stmt(sqlite3* db, std::string_view sql);
  ~Stmt();
  Stmt(Stmt&& o) noexcept : db_(o.db_), st_(o.st_) { o.st_ = nullptr; }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;

  // Binds in order, starting at parameter 1.
  template <typename... Args>
  Stmt& bind(const Args&... args) {
    int i = 1;
    (bindOne(i++, args), ...);
    return *this;
  }
  // True while a row is available.
  bool step();
  void run();  // step to completion, expecting no rows

  int64_t i64(int col) const;
  std::string text(int col) const;
  std::vector<unsigned char> blob(int col) const;
  bool isNull(int col) const;

 private:
  void bindOne(int i, int64_t v);
  void bindOne(int i, int v) { bindOne(i, static_cast<int64_t>(v)); }
  void bindOne(int i, std::string_view v);
  void bindOne(int i, const std::string& v) { bindOne(i, std::string_view(v)); }
  void bindOne(int i, const char* v) { bindOne(i, std::string_view(v)); }
  void bindOne(int i, const std::vector<unsigned char>& v);
  void bindOne(int i, std::nullopt_t);
  void bindOne(int i, const std::optional<int64_t>& v) {
    if (v) bindOne(i, *v);
    else bindOne(i, std::nullopt);
  }
  void check(int rc) const;

  sqlite3* db_;
  sqlite3_stmt* st_ = nullptr;
};

// One transaction; rolls back unless commit() was reached.
class Transaction {
 public:
  explicit Transaction(Db& db);
  ~Transaction();
  void commit();

 private:
  Db& db_;
  bool done_ = false;
};

// Creates or upgrades the schema to the current version.
void migrate(Db& db);

}  // namespace aq::gw
