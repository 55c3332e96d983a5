#include "engine/platform/Store.h"

#include "engine/core/JsonRead.h"
#include "engine/core/Log.h"
#include "engine/platform/DataDir.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <limits>

namespace rr {

namespace fs = std::filesystem;

namespace {

// How long a write waits for another program holding the file (a person with
// the sqlite3 shell, a backup tool) before it is kept for later.
constexpr int kBusyTimeoutMs = 1000;
// Once writes are waiting, retries do not wait (the game must keep running)
// and come at most this often.
constexpr int64_t kRetryIntervalMs = 500;
// At the end the game waits this long before giving up on what is waiting.
constexpr int kCloseTimeoutMs = 5000;
// PRAGMA application_id of our files: "RRst".
constexpr int32_t kApplicationId = 0x52527374;

int64_t nowMs() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS kv(key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL)";
constexpr const char* kUpsert =
    "INSERT INTO kv(key, value) VALUES(?1, ?2) "
    "ON CONFLICT(key) DO UPDATE SET value = excluded.value";
constexpr const char* kSelectAll = "SELECT key, value FROM kv";

// Files SQLite keeps beside the database; they belong to it and move with it.
constexpr const char* kCompanionSuffixes[] = {"-wal", "-shm", "-journal"};

// The file opened, but what is in it is not a store we can use. Caught by
// Store::open, which keeps the file aside; never leaves this file.
class UnusableStore : public std::runtime_error {
public:
    using runtime_error::runtime_error;
};

// The file is a sound SQLite database, but another program's: refused and
// left exactly as it is.
class ForeignDatabase : public std::runtime_error {
public:
    using runtime_error::runtime_error;
};

struct Finalize {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, Finalize>;

bool isCorruption(int rc) {
    int primary = rc & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

std::string sqliteMessage(sqlite3* db, int rc) {
    const char* text = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    return fmt::format("{} (code {})", text ? text : "unknown error", rc);
}

// Corruption means "keep it aside"; anything else (permissions, a full disk,
// a lock) is not the file's fault and must not cost the player the file.
[[noreturn]] void fail(const fs::path& file, sqlite3* db, int rc, std::string_view doing) {
    std::string message = sqliteMessage(db, rc);
    if (isCorruption(rc)) throw UnusableStore(fmt::format("{}: {}", doing, message));
    throw StoreError(fmt::format("store {}: {}: {}", file.string(), doing, message));
}

Statement prepare(const fs::path& file, sqlite3* db, const char* sql, std::string_view doing) {
    sqlite3_stmt* raw = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &raw, nullptr);
    Statement statement(raw);
    if (rc != SQLITE_OK) fail(file, db, rc, doing);
    return statement;
}

void exec(const fs::path& file, sqlite3* db, const char* sql, std::string_view doing) {
    int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) fail(file, db, rc, doing);
}

std::string columnText(sqlite3_stmt* s, int column) {
    const unsigned char* text = sqlite3_column_text(s, column);
    int bytes = sqlite3_column_bytes(s, column);
    return text ? std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(bytes))
                : std::string();
}

std::string describeValue(sqlite3_stmt* s, int column) {
    switch (sqlite3_column_type(s, column)) {
        case SQLITE_NULL:
            return "NULL";
        case SQLITE_BLOB:
            return fmt::format("a blob of {} bytes", sqlite3_column_bytes(s, column));
        case SQLITE_TEXT:
            return fmt::format("the text '{}'", columnText(s, column));
        default:
            return columnText(s, column);
    }
}

// Creates the file with mode 0600 before SQLite sees it: SQLite gives the
// -wal and -shm files the mode of the database, so all three stay private
// without touching the process-wide umask. Returns false if it existed.
bool createPrivateFile(const fs::path& file) {
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST) return false;
        throw StoreError(
            fmt::format("cannot create the store {}: {}", file.string(), std::strerror(errno)));
    }
    ::fchmod(fd, 0600);  // the open mode was masked by the umask
    ::close(fd);
    syncDirectory(file.parent_path());
    return true;
}

// Renames without ever replacing an existing file. Returns 0 or an errno
// value (EEXIST when the target is taken).
int moveNoReplace(const fs::path& from, const fs::path& to) {
    if (::link(from.c_str(), to.c_str()) == 0) {
        if (::unlink(from.c_str()) == 0) return 0;
        int error = errno;
        ::unlink(to.c_str());
        return error;
    }
    int error = errno;
    if (error == EEXIST) return EEXIST;
    // Some file systems (FAT on removable storage) have no hard links.
    if (error == EPERM || error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS ||
        error == EMLINK) {
        std::error_code ec;
        if (fs::exists(fs::symlink_status(to, ec))) return EEXIST;
        if (::rename(from.c_str(), to.c_str()) == 0) return 0;
        error = errno;
    }
    return error;
}

bool anyExists(const fs::path& base) {
    std::error_code ec;
    if (fs::exists(fs::symlink_status(base, ec))) return true;
    for (const char* suffix : kCompanionSuffixes) {
        fs::path companion = base;
        companion += suffix;
        if (fs::exists(fs::symlink_status(companion, ec))) return true;
    }
    return false;
}

std::string timeStamp() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

// Moves the file and its companions to store.db.corrupt-YYYYMMDD-HHMMSS[-N],
// choosing a name none of them has yet.
fs::path keepAside(const fs::path& file) {
    const std::string stamp = timeStamp();
    for (int n = 1; n < 10000; ++n) {
        fs::path target = file;
        target += ".corrupt-" + stamp + (n > 1 ? fmt::format("-{}", n) : std::string());
        if (anyExists(target)) continue;
        int error = moveNoReplace(file, target);
        if (error == EEXIST) continue;
        if (error != 0)
            throw StoreError(
                fmt::format("store {} is not usable and could not be kept aside as {}: {}",
                            file.string(), target.string(), std::strerror(error)));
        for (const char* suffix : kCompanionSuffixes) {
            fs::path from = file, to = target;
            from += suffix;
            to += suffix;
            std::error_code ec;
            if (!fs::exists(fs::symlink_status(from, ec))) continue;
            // Left in place, an old -wal or -journal would be replayed into the fresh store.
            if (int e = moveNoReplace(from, to); e != 0)
                throw StoreError(
                    fmt::format("store {} was kept aside as {}, but {} could not be "
                                "moved beside it: {}",
                                file.string(), target.string(), from.string(), std::strerror(e)));
        }
        syncDirectory(file.parent_path());
        return target;
    }
    throw StoreError(fmt::format(
        "store {} is not usable and no free name was found to keep it aside", file.string()));
}

}  // namespace

Store::Store(fs::path file) : path_(std::move(file)) {}

void Store::connectReadOnly() {
    std::error_code ec;
    if (!fs::exists(path_, ec)) {
        logInfo("store {}: not there; read-only, it reads as empty", path_.string());
        return;
    }
    const int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
    int rc = sqlite3_open_v2(path_.c_str(), &db_, flags, nullptr);
    try {
        if (rc != SQLITE_OK) fail(path_, db_, rc, "cannot open read-only");
        sqlite3_busy_timeout(db_, kBusyTimeoutMs);
        checkOurs();
        Statement kind = prepare(path_, db_, "SELECT 1 FROM sqlite_schema WHERE name = 'kv'",
                                 "cannot read the schema");
        if (sqlite3_step(kind.get()) == SQLITE_ROW) loadValues();
    } catch (const UnusableStore& e) {
        throw StoreError(fmt::format("store {}: not a usable store: {}", path_.string(), e.what()));
    } catch (const ForeignDatabase& e) {
        throw StoreError(
            fmt::format("{} is another program's SQLite database ({})", path_.string(), e.what()));
    }
    logInfo("store {}: opened read-only with {} keys; nothing is written to it", path_.string(),
            values_.size());
}

void Store::checkOurs() {
    Statement id = prepare(path_, db_, "PRAGMA application_id", "cannot read the schema");
    int rc = sqlite3_step(id.get());
    if (rc != SQLITE_ROW) fail(path_, db_, rc, "cannot read the schema");
    const int32_t app = sqlite3_column_int(id.get(), 0);
    // Files of earlier versions carry no id. One with no kv at all but tables
    // of its own belongs to someone else; a kv of the wrong kind is ours, damaged.
    if (app != 0 && app != kApplicationId)
        throw ForeignDatabase(
            fmt::format("its application id is {:#x}", static_cast<uint32_t>(app)));
    Statement others =
        prepare(path_, db_,
                "SELECT group_concat(name, ', ') FROM sqlite_schema WHERE type IN ('table', "
                "'view') AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' AND NOT EXISTS (SELECT 1 "
                "FROM sqlite_schema WHERE name = 'kv' COLLATE NOCASE)",
                "cannot read the schema");
    rc = sqlite3_step(others.get());
    if (rc != SQLITE_ROW) fail(path_, db_, rc, "cannot read the schema");
    if (sqlite3_column_type(others.get(), 0) != SQLITE_NULL)
        throw ForeignDatabase("it holds " + textExcerpt(columnText(others.get(), 0), 80));
}

Store::~Store() {
    if (!pending_.empty() && !writePending(kCloseTimeoutMs)) {
        std::string keys;
        for (const auto& [key, value] : pending_)
            keys += fmt::format("{}{} = {}", keys.empty() ? "" : ", ", key, value);
        logError("store {}: {}; these values could not be saved: {}", path_.string(), problem_,
                 keys);
    }
    disconnect();
    if (lockFd_ >= 0) ::close(lockFd_);
}

int32_t saturatingAdd(int32_t a, int64_t b) {
    const int64_t sum =
        static_cast<int64_t>(a) + std::clamp<int64_t>(b, INT32_MIN * 2LL, INT32_MAX * 2LL);
    return static_cast<int32_t>(std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

void Store::lockOut() {
    // flock, not SQLite's own locks: those are held only while a statement
    // runs, and two games would still each keep values of their own in memory.
    fs::path lockFile = path_;
    lockFile += ".lock";
    lockFd_ = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd_ < 0)
        throw StoreError(
            fmt::format("cannot lock the store {}: {}", lockFile.string(), std::strerror(errno)));
    if (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(lockFd_);
        lockFd_ = -1;
        if (error == EWOULDBLOCK)
            throw StoreError(fmt::format(
                "the saved game {} is in use by another copy of the game; close that one first "
                "(a script can look at it with --read-only-store)",
                path_.string()));
        throw StoreError(
            fmt::format("cannot lock the store {}: {}", lockFile.string(), std::strerror(error)));
    }
}

std::unique_ptr<Store> Store::open(const fs::path& file, StoreAccess access) {
    if (file.empty()) throw StoreError("the store path is empty");
    if (access == StoreAccess::ReadOnly) {
        std::unique_ptr<Store> store(new Store(fs::absolute(file)));
        store->readOnly_ = true;
        store->connectReadOnly();
        return store;
    }
    fs::path absolute;
    try {
        // Absolute, so SQLite never takes a name starting with "file:" for a URI.
        absolute = fs::absolute(file);
        makePrivateDirectories(absolute.parent_path());
    } catch (const fs::filesystem_error& e) {
        throw StoreError(fmt::format("cannot create the store {}: {}", file.string(), e.what()));
    }

    std::unique_ptr<Store> store(new Store(absolute));
    store->lockOut();
    bool created = createPrivateFile(absolute);
    try {
        store->connect(created);
    } catch (const ForeignDatabase& e) {
        throw StoreError(fmt::format(
            "{} is not a saved game of this game but another program's SQLite database ({}); "
            "it was left as it is: move it away or choose another file with --store",
            absolute.string(), e.what()));
    } catch (const UnusableStore& e) {
        store->disconnect();
        if (created)
            throw StoreError(
                fmt::format("cannot create the store {}: {}", absolute.string(), e.what()));
        store->keptAside_ = keepAside(absolute);
        logWarning(
            "store {} was not a usable store ({}); kept it aside as {} and started a fresh one",
            absolute.string(), e.what(), store->keptAside_.string());
        if (!createPrivateFile(absolute))
            throw StoreError(fmt::format("cannot create the store {}: a file appeared in its place",
                                         absolute.string()));
        try {
            store->connect(true);
        } catch (const UnusableStore& again) {
            throw StoreError(
                fmt::format("cannot create the store {}: {}", absolute.string(), again.what()));
        }
    }
    return store;
}

void Store::connect(bool created) {
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
    int rc = sqlite3_open_v2(path_.c_str(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) fail(path_, db_, rc, "cannot open");
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);

    // Look before touching anything: a file that is going to be kept aside
    // must stay byte for byte as it was. Closing would otherwise checkpoint
    // and delete a -wal lying beside it, which may hold the latest writes.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    exec(path_, db_, "PRAGMA query_only = 1", "cannot open");
    {
        Statement check = prepare(path_, db_, "PRAGMA quick_check", "cannot check");
        rc = sqlite3_step(check.get());
        if (rc != SQLITE_ROW) fail(path_, db_, rc, "cannot check");
        std::string verdict = columnText(check.get(), 0);
        if (verdict != "ok") throw UnusableStore("quick_check says: " + verdict);
    }
    checkOurs();
    {
        Statement kind =
            prepare(path_, db_, "SELECT type FROM sqlite_schema WHERE name = 'kv' COLLATE NOCASE",
                    "cannot read the schema");
        rc = sqlite3_step(kind.get());
        if (rc == SQLITE_ROW) {
            std::string type = columnText(kind.get(), 0);
            if (type != "table")
                throw UnusableStore(fmt::format("kv is not a table but of type {}", type));
            for (const char* sql : {kUpsert, kSelectAll}) {
                sqlite3_stmt* probe = nullptr;
                rc = sqlite3_prepare_v2(db_, sql, -1, &probe, nullptr);
                sqlite3_finalize(probe);
                if ((rc & 0xff) == SQLITE_ERROR)
                    throw UnusableStore("the kv table has the wrong shape: " +
                                        std::string(sqlite3_errmsg(db_)));
                if (rc != SQLITE_OK) fail(path_, db_, rc, "cannot read the schema");
            }
            // A further column that must be filled would make every write fail.
            Statement extra = prepare(path_, db_,
                                      "SELECT name FROM pragma_table_info('kv') WHERE \"notnull\" "
                                      "AND dflt_value IS NULL AND pk = 0 "
                                      "AND lower(name) NOT IN ('key', 'value')",
                                      "cannot read the schema");
            rc = sqlite3_step(extra.get());
            if (rc == SQLITE_ROW)
                throw UnusableStore(fmt::format(
                    "the kv table has the wrong shape: column {} must be filled on every write",
                    columnText(extra.get(), 0)));
            if (rc != SQLITE_DONE) fail(path_, db_, rc, "cannot read the schema");
        } else if (rc != SQLITE_DONE) {
            fail(path_, db_, rc, "cannot read the schema");
        }
    }
    exec(path_, db_, "PRAGMA query_only = 0", "cannot open");
    sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    if (sqlite3_db_readonly(db_, "main") == 1)
        throw StoreError(
            fmt::format("store {} cannot be written (the file is read-only)", path_.string()));

    {
        Statement mode = prepare(path_, db_, "PRAGMA journal_mode = WAL", "cannot set WAL mode");
        rc = sqlite3_step(mode.get());
        if (rc != SQLITE_ROW) fail(path_, db_, rc, "cannot set WAL mode");
        std::string journal = columnText(mode.get(), 0);
        // Still durable with a rollback journal, only slower; not worth refusing to start.
        if (journal != "wal")
            logWarning("store {}: the file system refused WAL mode, journal mode is {}",
                       path_.string(), journal);
    }
    exec(path_, db_, "PRAGMA synchronous = FULL", "cannot set synchronous writes");
    exec(path_, db_, kCreateTable, "cannot create the kv table");
    exec(path_, db_, fmt::format("PRAGMA application_id = {}", kApplicationId).c_str(),
         "cannot mark the file");

    sqlite3_stmt* upsert = nullptr;
    rc = sqlite3_prepare_v3(db_, kUpsert, -1, SQLITE_PREPARE_PERSISTENT, &upsert, nullptr);
    upsert_ = upsert;
    if (rc != SQLITE_OK) fail(path_, db_, rc, "cannot prepare writes");

    loadValues();
    logInfo("store {}: {} with {} keys", path_.string(), created ? "created" : "opened",
            values_.size());
}

void Store::disconnect() {
    sqlite3_finalize(upsert_);
    upsert_ = nullptr;
    sqlite3_close_v2(db_);  // accepts null
    db_ = nullptr;
}

void Store::loadValues() {
    values_.clear();
    Statement all = prepare(path_, db_, kSelectAll, "cannot read");
    int rc;
    while ((rc = sqlite3_step(all.get())) == SQLITE_ROW) {
        sqlite3_stmt* row = all.get();
        std::string key = columnText(row, 0);
        if (sqlite3_column_type(row, 0) == SQLITE_NULL) {
            logWarning("store {}: skipped a row with no key", path_.string());
            continue;
        }
        sqlite3_int64 value = sqlite3_column_int64(row, 1);
        bool isInt = sqlite3_column_type(row, 1) == SQLITE_INTEGER;
        if (!isInt || value < std::numeric_limits<int32_t>::min() ||
            value > std::numeric_limits<int32_t>::max()) {
            // Left in the file as it is: a later version may know what it meant.
            logWarning("store {}: key '{}' holds {}, not a 32-bit integer; it reads as 0",
                       path_.string(), key, describeValue(row, 1));
            continue;
        }
        values_.insert_or_assign(std::move(key), static_cast<int32_t>(value));
    }
    if (rc != SQLITE_DONE) fail(path_, db_, rc, "cannot read");
}

void Store::setInt(std::string_view key, int32_t value) {
    // Memory only ever mirrors what was written or is waiting to be.
    auto it = values_.find(key);
    if (it != values_.end() && it->second == value) return;
    if (it != values_.end())
        it->second = value;
    else
        values_.emplace(std::string(key), value);
    if (readOnly_) return;
    const bool waiting = !pending_.empty();
    pending_.insert_or_assign(std::string(key), value);
    // While others wait, do not stall the game on each write: try without waiting.
    if (waiting) {
        writePending(0);
        return;
    }
    writePending(kBusyTimeoutMs);
}

void Store::addInt(std::string_view key, int64_t delta) {
    setInt(key, saturatingAdd(getInt(key), delta));
}

bool Store::flush() {
    if (pending_.empty()) return true;
    if (nowMs() - lastAttemptMs_ < kRetryIntervalMs) return false;
    return writePending(0);
}

bool Store::writePending(int waitMs) {
    if (pending_.empty() || !db_) return true;
    lastAttemptMs_ = nowMs();
    sqlite3_busy_timeout(db_, waitMs);
    std::string failure;
    int rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) failure = sqliteMessage(db_, rc);
    for (auto p = pending_.begin(); failure.empty() && p != pending_.end(); ++p) {
        const std::string& key = p->first;
        // An empty key's data() may be null, which SQLite would bind as NULL.
        rc = sqlite3_bind_text64(upsert_, 1, key.empty() ? "" : key.data(), key.size(),
                                 SQLITE_STATIC, SQLITE_UTF8);
        if (rc == SQLITE_OK) rc = sqlite3_bind_int(upsert_, 2, p->second);
        if (rc == SQLITE_OK) rc = sqlite3_step(upsert_);
        if (rc != SQLITE_DONE) failure = sqliteMessage(db_, rc);
        sqlite3_reset(upsert_);
        sqlite3_clear_bindings(upsert_);  // the key's bytes are not ours to keep
    }
    if (failure.empty()) {
        rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) failure = sqliteMessage(db_, rc);
    }
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    if (failure.empty()) {
        if (!problem_.empty())
            logInfo("store {}: the {} waiting writes are saved", path_.string(), pending_.size());
        pending_.clear();
        problem_.clear();
        return true;
    }
    if (sqlite3_get_autocommit(db_) == 0) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    const bool first = problem_.empty();
    problem_ =
        fmt::format("the saved game cannot be written just now ({}); {} {} kept and retried",
                    failure, pending_.size(), pending_.size() == 1 ? "change is" : "changes are");
    if (first) logWarning("store {}: {}", path_.string(), problem_);
    return false;
}

std::vector<std::pair<std::string, int32_t>> Store::snapshot() const {
    std::vector<std::pair<std::string, int32_t>> all(values_.begin(), values_.end());
    std::sort(all.begin(), all.end());
    return all;
}

fs::path defaultStorePath() {
    try {
        return userDataHome() / "roadrules" / "store.db";
    } catch (const std::runtime_error& e) {
        throw StoreError(fmt::format("cannot place the store: {}", e.what()));
    }
}

}  // namespace rr
