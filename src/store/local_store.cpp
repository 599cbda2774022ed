#include "store/local_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <sqlite3.h>
#include <utility>
#include <vector>

#include "store/device_id.h"
#include "store/option_store.h"
#include "store/platform.h"
#include "store/project_store.h"
#include "store/text_codec.h"
#include "store/user_store.h"

namespace aq {

namespace fs = std::filesystem;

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

// SQLite gives its journals the mode of the database file, so the file is
// made before SQLite sees it; files of older runs are tightened too.
void makePrivateFiles(const fs::path& file) {
    makeUserOnlyFile(file);
    for (const char* suffix : {"-wal", "-shm", "-journal"}) makeUserOnlyFile(file.string() + suffix, false);
}

// What survives a set-aside: the records the user would otherwise have to
// enter again. Cache entries of reference data come back from the service.
bool carried(std::string_view key) {
    if (key == kUserStoreKey || key == kOptionStoreKey || key == kDeviceIdKey) return true;
    if (key.starts_with(kProjectKeyPrefix)) return true;
    return decodeText(key).starts_with("save_");
}

struct Row {
    std::string key, value;
};

// Reads whatever rows of ours can still be read, each on its own, so that a
// damaged page costs the rows on it and no more. A lookup by key would compare
// against whole neighbouring rows, damaged ones included; a scan that reads
// only the key of each row until it finds the one wanted does not.
std::vector<Row> salvage(const fs::path& file) {
    std::vector<Row> rows;
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, sqlite3_close_v2);
    if (rc != SQLITE_OK) return rows;
    sqlite3_busy_timeout(raw, 2000);
    auto text = [](sqlite3_stmt* s, int col) {
        auto p = reinterpret_cast<const char*>(sqlite3_column_text(s, col));
        return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(s, col))) : std::string();
    };
    std::vector<std::string> keys;
    sqlite3_stmt* all = nullptr;
    if (sqlite3_prepare_v2(raw, "SELECT key FROM kv", -1, &all, nullptr) == SQLITE_OK)
        while (sqlite3_step(all) == SQLITE_ROW) keys.push_back(text(all, 0));
    sqlite3_finalize(all);
    sqlite3_stmt* one = nullptr;
    if (sqlite3_prepare_v2(raw, "SELECT value FROM kv WHERE +key = ?1", -1, &one, nullptr) == SQLITE_OK) {
        for (const auto& key : keys) {
            if (!carried(key)) continue;
            bindText(one, 1, key);
            if (sqlite3_step(one) == SQLITE_ROW) rows.push_back({key, text(one, 0)});
            sqlite3_reset(one);
        }
    }
    sqlite3_finalize(one);
    return rows;
}

std::string utcStamp() {
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
    return stamp;
}

}  // namespace

bool isDamagedStore(const StoreError& e) { return e.code == SQLITE_NOTADB || e.code == SQLITE_CORRUPT; }

void LocalStore::DbClose::operator()(sqlite3* db) const { sqlite3_close_v2(db); }
void LocalStore::StmtFinalize::operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }

LocalStore::LocalStore(const fs::path& file) : file_(file) { open(); }

LocalStore::~LocalStore() { close(); }

void LocalStore::close() {
    get_.reset();
    set_.reset();
    insert_.reset();
    remove_.reset();
    keys_.reset();
    db_.reset();
}

void LocalStore::open() {
    const bool memory = file_.native() == ":memory:";
    if (!memory && file_.has_parent_path()) {
        std::error_code ec;
        if (!fs::exists(file_.parent_path(), ec)) ec = makeUserOnlyFolder(file_.parent_path());
        if (ec) throw StoreError("无法创建存储目录：" + ec.message());
    }
    if (!memory) {
        std::error_code ec;
        if (fs::is_directory(file_, ec)) throw StoreError("存储文件的位置上是一个目录", SQLITE_NOTADB);
        makePrivateFiles(file_);
    }
    sqlite3* raw = nullptr;
    int rc =
        sqlite3_open_v2(file_.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    db_.reset(raw);
    if (rc != SQLITE_OK) fail("无法打开存储");
    sqlite3_extended_result_codes(raw, 1);
    // Another process (the command-line tool) may hold the file for a moment.
    sqlite3_busy_timeout(raw, 5000);
    if (!memory) exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=FULL");
    // Another program's database is not ours to write into.
    {
        auto tables = prepare("SELECT name FROM sqlite_master WHERE type IN ('table', 'view')");
        int rc;
        while ((rc = sqlite3_step(tables.get())) == SQLITE_ROW)
            if (std::string_view(reinterpret_cast<const char*>(sqlite3_column_text(tables.get(), 0))) != "kv")
                throw StoreError("存储文件不是本程序的数据库", SQLITE_NOTADB);
        if (rc != SQLITE_DONE) fail("无法读取存储");
    }
    exec("CREATE TABLE IF NOT EXISTS kv (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL) WITHOUT ROWID");
    {
        auto info = prepare("SELECT name FROM pragma_table_info('kv') ORDER BY cid");
        std::vector<std::string> columns;
        while (sqlite3_step(info.get()) == SQLITE_ROW)
            columns.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(info.get(), 0)));
        if (columns != std::vector<std::string>{"key", "value"})
            throw StoreError("存储文件不是本程序的数据库", SQLITE_NOTADB);
    }
    get_ = prepare("SELECT value FROM kv WHERE key = ?1");
    set_ = prepare("INSERT INTO kv (key, value) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value");
    insert_ = prepare("INSERT OR IGNORE INTO kv (key, value) VALUES (?1, ?2)");
    remove_ = prepare("DELETE FROM kv WHERE key = ?1");
    keys_ = prepare("SELECT key FROM kv WHERE substr(key, 1, length(?1)) = ?1 ORDER BY key");
    if (sizeLimit_) setSizeLimit(sizeLimit_);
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

template <typename Op>
auto LocalStore::recovering(Op op) -> decltype(op()) {
    try {
        return op();
    } catch (const StoreError& e) {
        if (file_.native() == ":memory:" || !isDamagedStore(e)) throw;
    }
    close();
    const fs::path aside = setAsideStore(file_);
    open();
    if (onSetAside_) onSetAside_(aside);
    return op();
}

void LocalStore::set(std::string_view key, std::string_view value) {
    recovering([&] {
        StepGuard guard{set_.get()};
        bindText(set_.get(), 1, key);
        bindText(set_.get(), 2, value);
        if (sqlite3_step(set_.get()) != SQLITE_DONE) fail("写入存储失败");
    });
}

bool LocalStore::setIfAbsent(std::string_view key, std::string_view value) {
    return recovering([&] {
        StepGuard guard{insert_.get()};
        bindText(insert_.get(), 1, key);
        bindText(insert_.get(), 2, value);
        if (sqlite3_step(insert_.get()) != SQLITE_DONE) fail("写入存储失败");
        return sqlite3_changes(db_.get()) > 0;
    });
}

std::string LocalStore::get(std::string_view key) {
    return recovering([&] {
        StepGuard guard{get_.get()};
        bindText(get_.get(), 1, key);
        int rc = sqlite3_step(get_.get());
        if (rc == SQLITE_DONE) return std::string();
        if (rc != SQLITE_ROW) fail("读取存储失败");
        auto text = reinterpret_cast<const char*>(sqlite3_column_text(get_.get(), 0));
        return text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(get_.get(), 0))) : std::string();
    });
}

void LocalStore::remove(std::string_view key) {
    recovering([&] {
        StepGuard guard{remove_.get()};
        bindText(remove_.get(), 1, key);
        if (sqlite3_step(remove_.get()) != SQLITE_DONE) fail("删除存储失败");
    });
}

std::vector<std::string> LocalStore::keysWithPrefix(std::string_view prefix) {
    return recovering([&] {
        StepGuard guard{keys_.get()};
        bindText(keys_.get(), 1, prefix);
        std::vector<std::string> keys;
        int rc;
        while ((rc = sqlite3_step(keys_.get())) == SQLITE_ROW) {
            auto text = reinterpret_cast<const char*>(sqlite3_column_text(keys_.get(), 0));
            keys.emplace_back(text, static_cast<size_t>(sqlite3_column_bytes(keys_.get(), 0)));
        }
        if (rc != SQLITE_DONE) fail("读取存储失败");
        return keys;
    });
}

void LocalStore::setSizeLimit(std::uint64_t bytes) {
    sizeLimit_ = bytes;
    auto pageSize = prepare("PRAGMA page_size");
    if (sqlite3_step(pageSize.get()) != SQLITE_ROW) fail("无法读取存储页大小");
    const auto pages = bytes / static_cast<std::uint64_t>(sqlite3_column_int64(pageSize.get(), 0));
    // SQLite never lowers the cap below the pages already in use.
    exec(("PRAGMA max_page_count=" + std::to_string(std::max<std::uint64_t>(pages, 1))).c_str(), "无法限制存储大小");
}

fs::path LocalStore::defaultPath() { return dataDir() / "store.db"; }

void makePrivateFolder(const fs::path& folder) {
    if (auto ec = makeUserOnlyFolder(folder)) throw StoreError("无法创建存储目录：" + ec.message());
}

std::optional<fs::path> setAsideUnreadableStore(const fs::path& file) {
    std::error_code ec;
    if (!fs::exists(file, ec)) return std::nullopt;
    if (!fs::is_directory(file, ec)) {
        try {
            LocalStore probe(file);
            probe.get("");
            return std::nullopt;
        } catch (const StoreError& e) {
            if (!isDamagedStore(e)) throw;
        }
    }
    return setAsideStore(file);
}

fs::path setAsideStore(const fs::path& file) {
    std::error_code ec;
    const std::vector<Row> rows = fs::is_directory(file, ec) ? std::vector<Row>{} : salvage(file);
    std::string aside = file.string() + ".damaged-" + utcStamp();
    // Twice in one second: the older one keeps its name.
    for (int n = 2; fs::exists(aside, ec) || fs::exists(aside + "-wal", ec); ++n)
        aside = file.string() + ".damaged-" + utcStamp() + "-" + std::to_string(n);
    fs::rename(file, aside, ec);
    if (ec) throw StoreError("无法移走损坏的存储：" + ec.message());
    for (const char* suffix : {"-wal", "-shm"}) {
        const fs::path journal = file.string() + suffix;
        if (fs::exists(journal, ec)) fs::rename(journal, aside + suffix, ec);
    }
    if (!rows.empty()) {
        LocalStore fresh(file);
        for (const auto& r : rows) fresh.set(r.key, r.value);
    }
    return aside;
}

}  // namespace aq
