#pragma once
// The persistent key/value store (text keys, text values) behind the cache,
// the persisted stores and the device identifier. One SQLite file; every
// write is its own durable transaction, so a crash never leaves half a value.
// One instance belongs to one thread (the app thread); other processes may
// open the same file. The file and its journals are the user's alone (0600).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace aq {

struct StoreError : std::runtime_error {
    explicit StoreError(const std::string& message, int sqliteCode = 0)
        : std::runtime_error(message), code(sqliteCode) {}
    int code;  // SQLite's primary result code, 0 when the error is not SQLite's
};

class LocalStore {
public:
    // ":memory:" gives a private in-memory store. Missing folders are created
    // (0700). Throws StoreError; a file that is damaged or holds another
    // program's tables fails with code SQLITE_NOTADB or SQLITE_CORRUPT.
    explicit LocalStore(const std::filesystem::path& file);
    ~LocalStore();
    LocalStore(const LocalStore&) = delete;
    LocalStore& operator=(const LocalStore&) = delete;

    // Throws StoreError when the storage refuses the write (full, read-only...);
    // the previous value is then left as it was.
    void set(std::string_view key, std::string_view value);
    // Stores the value only when the key is absent; returns whether it did.
    bool setIfAbsent(std::string_view key, std::string_view value);
    // "" when the key is absent.
    std::string get(std::string_view key);
    void remove(std::string_view key);
    // The keys that start with `prefix`, in key order.
    std::vector<std::string> keysWithPrefix(std::string_view prefix);

    // Caps the database file; writes that would grow past it are refused.
    void setSizeLimit(std::uint64_t bytes);

    // Damage found after opening (a read or write meeting a corrupt page) sets
    // the file aside as setAsideUnreadableStore does, and the call is retried
    // once on the new store. `seen` learns where the old file went.
    void onSetAside(std::function<void(const std::filesystem::path&)> seen) { onSetAside_ = std::move(seen); }

    const std::filesystem::path& file() const { return file_; }

    // $XDG_DATA_HOME/aqualith/store.db, else ~/.local/share/aqualith/store.db.
    static std::filesystem::path defaultPath();

private:
    struct DbClose {
        void operator()(sqlite3* db) const;
    };
    struct StmtFinalize {
        void operator()(sqlite3_stmt* s) const;
    };
    using Stmt = std::unique_ptr<sqlite3_stmt, StmtFinalize>;

    void open();
    void close();
    Stmt prepare(const char* sql);
    void exec(const char* sql, std::string_view what = "无法初始化存储");
    [[noreturn]] void fail(std::string_view what);
    template <typename Op>
    auto recovering(Op op) -> decltype(op());

    std::filesystem::path file_;
    std::unique_ptr<sqlite3, DbClose> db_;
    Stmt get_, set_, insert_, remove_, keys_;
    std::uint64_t sizeLimit_ = 0;
    std::function<void(const std::filesystem::path&)> onSetAside_;
};

// The error codes that mean the file itself cannot serve as our store.
bool isDamagedStore(const StoreError& e);

// A store file that is not a database, is damaged past reading, holds another
// program's tables, or is a folder, would stop the program at every start. It
// is renamed to `<file>.damaged-<UTC time>` (its journal files with it), kept
// for support, and a new store is made in its place holding what could still
// be read of the old one: the user record, the options, the device
// identifier and the saved tool forms. Returns the new name of the file set
// aside, or nothing when the file is missing or usable.
std::optional<std::filesystem::path> setAsideUnreadableStore(const std::filesystem::path& file);

// Sets the file aside unconditionally, carrying what can be read, as above.
std::filesystem::path setAsideStore(const std::filesystem::path& file);

// The user's own folder for the store: created when missing, and 0700.
void makePrivateFolder(const std::filesystem::path& folder);

}  // namespace aq
