#include <libpq-fe.h>

#include <charconv>
#include <unordered_map>

#include "gateway/db.h"

namespace aq::gw {
namespace {

struct ResultFree {
    void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultFree>;

struct ConnFree {
    void operator()(PGconn* c) const { PQfinish(c); }
};
using Conn = std::unique_ptr<PGconn, ConnFree>;

// Every transaction takes this lock first, so transactions run one at a time
// across all instances, as SQLite's writer lock makes them on one machine:
// the check-then-write steps of the rate limits and captchas stay exact.
constexpr const char* kTakeWriterLock = "SELECT pg_advisory_xact_lock(7101946)";

std::string errorText(PGconn* c, const PGresult* r) {
    std::string msg = r ? PQresultErrorMessage(r) : PQerrorMessage(c);
    while (!msg.empty() && (msg.back() == '\n' || msg.back() == ' ')) msg.pop_back();
    return msg.empty() ? "database error" : msg;
}

Result checked(PGconn* c, PGresult* raw) {
    Result r(raw);
    auto s = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
    if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK) throw DbError(errorText(c, r.get()));
    return r;
}

// `?` placeholders become $1, $2, … outside quoted text.
std::string numberedPlaceholders(std::string_view sql, int& count) {
    std::string out;
    out.reserve(sql.size() + 8);
    bool quoted = false;
    count = 0;
    for (char ch : sql) {
        if (ch == '\'') quoted = !quoted;
        if (ch == '?' && !quoted) {
            out += '$';
            out += std::to_string(++count);
        } else {
            out += ch;
        }
    }
    return out;
}

class PgDb;

class PgStmt final : public StmtImpl {
public:
    PgStmt(PgDb& db, std::string_view sql);
    void bindInt(int i, int64_t v) override { set(i, std::to_string(v), 0); }
    void bindText(int i, std::string_view v) override {
        // Text parameters travel as C strings: a NUL would silently cut them short.
        if (v.find('\0') != std::string_view::npos) throw DbError("text with a NUL character");
        set(i, std::string(v), 0);
    }
    void bindBlob(int i, const std::vector<unsigned char>& v) override { set(i, std::string(v.begin(), v.end()), 1); }
    void bindNull(int i) override {
        slot(i);
        values_[static_cast<size_t>(i - 1)].reset();
    }
    bool step() override;

    int64_t i64(int col) const override {
        const char* v = value(col);
        int64_t n = 0;
        std::from_chars(v, v + PQgetlength(res_.get(), row_, col), n);
        return n;
    }
    std::string text(int col) const override {
        return std::string(value(col), static_cast<size_t>(PQgetlength(res_.get(), row_, col)));
    }
    std::vector<unsigned char> blob(int col) const override {
        size_t n = 0;
        unsigned char* p = PQunescapeBytea(reinterpret_cast<const unsigned char*>(value(col)), &n);
        if (!p) throw DbError("cannot read a binary column");
        std::vector<unsigned char> out(p, p + n);
        PQfreemem(p);
        return out;
    }
    bool isNull(int col) const override { return PQgetisnull(res_.get(), row_, col) != 0; }

private:
    void slot(int i) {
        if (i < 1 || i > params_) throw DbError("parameter out of range");
    }
    void set(int i, std::string v, int format) {
        slot(i);
        values_[static_cast<size_t>(i - 1)] = std::move(v);
        formats_[static_cast<size_t>(i - 1)] = format;
    }
    const char* value(int col) const {
        if (!res_ || row_ >= PQntuples(res_.get()) || col >= PQnfields(res_.get())) throw DbError("no such column");
        return PQgetvalue(res_.get(), row_, col);
    }

    PgDb& db_;
    std::string name_;
    int params_ = 0;
    std::vector<std::optional<std::string>> values_;
    std::vector<int> formats_;
    Result res_;
    int row_ = -1;
};

class PgDb final : public Db {
public:
    explicit PgDb(const std::string& url) : url_(url) { connect(); }

    Dialect dialect() const override { return Dialect::Postgres; }

    void exec(const std::string& sql) override { checked(conn(), PQexec(conn(), sql.c_str())); }
    Stmt prepare(std::string_view sql) override { return Stmt(std::make_unique<PgStmt>(*this, sql)); }
    void begin() override {
        // A connection lost between transactions (a restarted or failed-over
        // server) is opened again: nothing of this call has run yet. One lost
        // inside a transaction fails that call only.
        if (PQstatus(conn_.get()) != CONNECTION_OK) connect();
        try {
            exec("BEGIN");
        } catch (const DbError&) {
            if (PQstatus(conn_.get()) == CONNECTION_OK) throw;
            connect();
            exec("BEGIN");
        }
        exec(kTakeWriterLock);
    }
    void commit() override { exec("COMMIT"); }
    void rollback() override { exec("ROLLBACK"); }

    int64_t schemaVersion() override {
        exec("CREATE TABLE IF NOT EXISTS schema_version(version BIGINT NOT NULL)");
        auto st = prepare("SELECT max(version) FROM schema_version");
        return st.step() && !st.isNull(0) ? st.i64(0) : 0;
    }
    void setSchemaVersion(int64_t v) override {
        exec("DELETE FROM schema_version");
        prepare("INSERT INTO schema_version(version) VALUES(?)").bind(v).run();
    }

    PGconn* conn() const { return conn_.get(); }

    // The name of this connection's prepared copy of the statement.
    const std::string& prepared(const std::string& sql, int params) {
        auto it = names_.find(sql);
        if (it != names_.end()) return it->second;
        std::string name = "s";
        name += std::to_string(names_.size() + 1);
        checked(conn(), PQprepare(conn(), name.c_str(), sql.c_str(), params, nullptr));
        return names_.emplace(sql, std::move(name)).first->second;
    }

private:
    void connect() {
        names_.clear();
        conn_.reset(PQconnectdb(url_.c_str()));
        if (!conn_ || PQstatus(conn_.get()) != CONNECTION_OK)
            throw DbError("cannot open database: " + errorText(conn_.get(), nullptr));
        // Notices (an index that already exists, …) are not the service's output.
        PQsetNoticeProcessor(
            conn_.get(), [](void*, const char*) {}, nullptr);
    }

    std::string url_;
    Conn conn_;
    std::unordered_map<std::string, std::string> names_;
};

PgStmt::PgStmt(PgDb& db, std::string_view sql) : db_(db) {
    std::string text = numberedPlaceholders(sql, params_);
    name_ = db_.prepared(text, params_);
    values_.resize(static_cast<size_t>(params_));
    formats_.assign(static_cast<size_t>(params_), 0);
}

bool PgStmt::step() {
    if (!res_) {
        std::vector<const char*> values;
        std::vector<int> lengths;
        for (const auto& v : values_) {
            values.push_back(v ? v->data() : nullptr);
            lengths.push_back(v ? static_cast<int>(v->size()) : 0);
        }
        res_ = checked(db_.conn(), PQexecPrepared(db_.conn(), name_.c_str(), params_, values.data(), lengths.data(),
                                                  formats_.data(), 0));
        row_ = 0;
    } else {
        ++row_;
    }
    return row_ < PQntuples(res_.get());
}

}  // namespace

std::unique_ptr<Db> openPostgres(const std::string& url) { return std::make_unique<PgDb>(url); }

}  // namespace aq::gw
