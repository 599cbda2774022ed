#include "app/local_store.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <sqlite3.h>

namespace aq {

namespace {

// Reset even when the step throws, so the statement never holds a read lock.
struct StepGuard {
    sqlite3_stmt* stmt;
    ~StepGuard() {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    }
};

void bindText(sqlite3_stmt* stmt, int index, std::string_view text) {
    sqlite3_bind_text64(stmt, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

}  // namespace

void LocalStore::DbClose::operator()(sqlite3* db) const { sqlite3_close_v2(db); }
void LocalStore::StmtFinalize::operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }

LocalStore::LocalStore(const std::filesystem::path& file) : file_(file) {
    const bool memory = file.native() == ":memory:";
    if (!memory && file.has_parent_path()) {
        std::error_code ec;
        std::filesystem::create_directories(file.parent_path(), ec);
        if (ec) throw StoreError("无法创建存储目录：" + ec.message());
    }
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(file.c_str(), &raw,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    db_.reset(raw);
    if (rc != SQLITE_OK) fail("无法打开存储");
    sqlite3_extended_result_codes(raw, 1);
    // Another process (the command-line tool) may hold the file for a moment.
    sqlite3_busy_timeout(raw, 5000);
    if (!memory) exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=FULL");
    exec("CREATE TABLE IF NOT EXISTS kv (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL) WITHOUT ROWID");
    get_ = prepare("SELECT value FROM kv WHERE key = ?1");
    set_ = prepare("INSERT INTO kv (key, value) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value");
    insert_ = prepare("INSERT OR IGNORE INTO kv (key, value) VALUES (?1, ?2)");
    remove_ = prepare("DELETE FROM kv WHERE key = ?1");
}

LocalStore::~LocalStore() {
    get_.reset();
    set_.reset();
    insert_.reset();
    remove_.reset();
}

void LocalStore::fail(std::string_view what) {
    std::string message(what);
    int code = 0;
    if (db_) {
        message += std::string("：") + sqlite3_errmsg(db_.get());
        code = sqlite3_errcode(db_.get()) & 0xff;
    }
    throw StoreError(message, code);
}

LocalStore::Stmt LocalStore::prepare(const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v3(db_.get(), sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK)
        fail("存储语句无效");
    return Stmt(stmt);
}

void LocalStore::exec(const char* sql, std::string_view what) {
    if (sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail(what);
}

void LocalStore::set(std::string_view key, std::string_view value) {
    StepGuard guard{set_.get()};
    bindText(set_.get(), 1, key);
    bindText(set_.get(), 2, value);
    if (sqlite3_step(set_.get()) != SQLITE_DONE) fail("写入存储失败");
}

bool LocalStore::setIfAbsent(std::string_view key, std::string_view value) {
    StepGuard guard{insert_.get()};
    bindText(insert_.get(), 1, key);
    bindText(insert_.get(), 2, value);
    if (sqlite3_step(insert_.get()) != SQLITE_DONE) fail("写入存储失败");
    return sqlite3_changes(db_.get()) > 0;
}

std::string LocalStore::get(std::string_view key) {
    StepGuard guard{get_.get()};
    bindText(get_.get(), 1, key);
    int rc = sqlite3_step(get_.get());
    if (rc == SQLITE_DONE) return {};
    if (rc != SQLITE_ROW) fail("读取存储失败");
    auto text = reinterpret_cast<const char*>(sqlite3_column_text(get_.get(), 0));
    return text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(get_.get(), 0))) : std::string();
}

void LocalStore::remove(std::string_view key) {
    StepGuard guard{remove_.get()};
    bindText(remove_.get(), 1, key);
    if (sqlite3_step(remove_.get()) != SQLITE_DONE) fail("删除存储失败");
}

void LocalStore::setSizeLimit(std::uint64_t bytes) {
    auto pageSize = prepare("PRAGMA page_size");
    if (sqlite3_step(pageSize.get()) != SQLITE_ROW) fail("无法读取存储页大小");
    const auto pages = bytes / static_cast<std::uint64_t>(sqlite3_column_int64(pageSize.get(), 0));
    // SQLite never lowers the cap below the pages already in use.
    exec(("PRAGMA max_page_count=" + std::to_string(std::max<std::uint64_t>(pages, 1))).c_str(), "无法限制存储大小");
}

std::filesystem::path LocalStore::defaultPath() {
    std::filesystem::path base;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        base = std::filesystem::path(home) / ".local" / "share";
    } else {
        throw StoreError("无法确定用户数据目录");
    }
    return base / "aqualith" / "store.db";
}

std::optional<std::filesystem::path> setAsideUnreadableStore(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return std::nullopt;
    try {
        LocalStore probe(file);
        probe.get("");
        return std::nullopt;
    } catch (const StoreError& e) {
        if (e.code != SQLITE_NOTADB && e.code != SQLITE_CORRUPT) throw;
    }
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
    const std::string aside = file.string() + ".damaged-" + stamp;
    for (const char* suffix : {"-wal", "-shm"}) {
        const std::filesystem::path journal = file.string() + suffix;
        if (std::filesystem::exists(journal, ec)) std::filesystem::rename(journal, aside + suffix, ec);
    }
    std::filesystem::rename(file, aside, ec);
    if (ec) throw StoreError("无法移走损坏的存储：" + ec.message());
    return std::filesystem::path(aside);
}

}  // namespace aq
