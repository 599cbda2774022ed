#pragma once
// The store behind one small interface, with SQLite and PostgreSQL behind it.
// Every statement is prepared and bound, never assembled from outside text;
// statements are written with `?` placeholders in the SQL both engines share.
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace aq::gw {

struct DbError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

enum class Dialect { Sqlite, Postgres };

class StmtImpl {
public:
    virtual ~StmtImpl() = default;
    virtual void bindInt(int i, int64_t v) = 0;
    virtual void bindText(int i, std::string_view v) = 0;
    virtual void bindBlob(int i, const std::vector<unsigned char>& v) = 0;
    virtual void bindNull(int i) = 0;
    virtual bool step() = 0;
    virtual int64_t i64(int col) const = 0;
    virtual std::string text(int col) const = 0;
    virtual std::vector<unsigned char> blob(int col) const = 0;
    virtual bool isNull(int col) const = 0;
};

class Stmt {
public:
    explicit Stmt(std::unique_ptr<StmtImpl> impl) : impl_(std::move(impl)) {}

    // Binds in order, starting at parameter 1.
    template <typename... Args>
    Stmt& bind(const Args&... args) {
        int i = 1;
        (bindOne(i++, args), ...);
        return *this;
    }
    // True while a row is available.
    bool step() { return impl_->step(); }
    void run() {
        while (step()) {}
    }

    int64_t i64(int col) const { return impl_->i64(col); }
    std::string text(int col) const { return impl_->text(col); }
    std::vector<unsigned char> blob(int col) const { return impl_->blob(col); }
    bool isNull(int col) const { return impl_->isNull(col); }

private:
    void bindOne(int i, int64_t v) { impl_->bindInt(i, v); }
    void bindOne(int i, int v) { impl_->bindInt(i, v); }
    void bindOne(int i, std::string_view v) { impl_->bindText(i, v); }
    void bindOne(int i, const std::string& v) { impl_->bindText(i, v); }
    void bindOne(int i, const char* v) { impl_->bindText(i, v); }
    void bindOne(int i, const std::vector<unsigned char>& v) { impl_->bindBlob(i, v); }
    void bindOne(int i, std::nullopt_t) { impl_->bindNull(i); }
    void bindOne(int i, const std::optional<int64_t>& v) {
        if (v) impl_->bindInt(i, *v);
        else impl_->bindNull(i);
    }

    std::unique_ptr<StmtImpl> impl_;
};

class Db {
public:
    virtual ~Db() = default;
    virtual Dialect dialect() const = 0;
    // Statements without parameters, several at once.
    virtual void exec(const std::string& sql) = 0;
    virtual Stmt prepare(std::string_view sql) = 0;
    // A writing transaction: one at a time over every connection to the store,
    // whichever process holds it.
    virtual void begin() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    // Steps of the schema already run; called inside a transaction.
    virtual int64_t schemaVersion() = 0;
    virtual void setSchemaVersion(int64_t v) = 0;
};

// "postgresql://…" or "postgres://…" opens PostgreSQL; anything else is an
// SQLite file, created when missing.
bool isPostgresTarget(std::string_view target);
std::unique_ptr<Db> openDb(const std::string& target);
std::unique_ptr<Db> openSqlite(const std::string& file);
std::unique_ptr<Db> openPostgres(const std::string& url);

// Rolls back unless commit() was reached.
class Transaction {
public:
    explicit Transaction(Db& db) : db_(db) { db_.begin(); }
    ~Transaction() {
        if (!done_) {
            try {
                db_.rollback();
            } catch (...) {}
        }
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit() {
        db_.commit();
        done_ = true;
    }

private:
    Db& db_;
    bool done_ = false;
};

// Creates or upgrades the schema to the current version.
void migrate(Db& db);
// A schema step as the given engine runs it.
std::string schemaSql(std::string_view step, Dialect d);

}  // namespace aq::gw
