#pragma once

// The persistent store: 32-bit integers under text keys, kept in SQLite.
// Every write is on disk (WAL, synchronous=FULL) when setInt returns, so a
// crash or a power cut loses nothing acknowledged. Reads are served from a
// copy in memory loaded at open. Main thread only.
//
// One game at a time: open() takes an exclusive lock beside the file, and a
// second copy of the game is refused rather than allowed to write over the
// first one's values. A write that cannot land (another program holding the
// database's lock past the wait, a full disk) is not lost: memory has it at
// once, the write is kept and retried on every later write and on flush(),
// and problem() says so until it lands.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace rr {

class StoreError : public std::runtime_error {
public:
    using runtime_error::runtime_error;
};

enum class StoreAccess {
    ReadWrite,
    // Reads the file and never writes it, nor locks out the game that has it
    // open: writes stay in memory. A missing file reads as empty.
    ReadOnly
};

class Store {
public:
    // Opens or creates the store file (and its folder, mode 0700). A damaged
    // file is kept aside (see keptAsidePath) and a fresh one takes its place.
    // Throws StoreError naming the path when the file cannot be opened or
    // created at all, when another copy of the game has it open, or when it
    // is another program's SQLite database (which is left as it is).
    static std::unique_ptr<Store> open(const std::filesystem::path& file,
                                       StoreAccess access = StoreAccess::ReadWrite);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // 0 when never written.
    int32_t getInt(std::string_view key) const {
        auto it = values_.find(key);
        return it == values_.end() ? 0 : it->second;
    }
    // A stored 0 is present; a key never written is not.
    bool hasKey(std::string_view key) const { return values_.find(key) != values_.end(); }
    // Durable when it returns, unless the file cannot be written just now:
    // then the value is read back at once and the write is kept and retried
    // (pendingWrites, problem). Never throws.
    void setInt(std::string_view key, int32_t value);
    // Adds to a value, holding at the 32-bit limits instead of wrapping.
    void addInt(std::string_view key, int64_t delta);

    // Retries the writes that have not landed, waiting at most a moment;
    // cheap when there are none. True when nothing is left waiting.
    bool flush();
    size_t pendingWrites() const { return pending_.size(); }
    // A line for the player while writes are waiting; empty when all landed.
    const std::string& problem() const { return problem_; }
    bool readOnly() const { return readOnly_; }
    // All keys, sorted by their bytes.
    std::vector<std::pair<std::string, int32_t>> snapshot() const;

    // The store file, made absolute at open.
    const std::filesystem::path& path() const { return path_; }
    // When the file on disk was not a usable store, where it was kept aside;
    // empty otherwise.
    const std::filesystem::path& keptAsidePath() const { return keptAside_; }

private:
    struct KeyHash {
        using is_transparent = void;
        size_t operator()(std::string_view key) const noexcept {
            return std::hash<std::string_view>{}(key);
        }
    };
    using Values = std::unordered_map<std::string, int32_t, KeyHash, std::equal_to<>>;

    explicit Store(std::filesystem::path file);
    void connect(bool created);
    void connectReadOnly();
    void checkOurs();
    void disconnect();
    void loadValues();
    void lockOut();
    // Lands the pending writes in one transaction, waiting up to `waitMs` for
    // another program's lock.
    bool writePending(int waitMs);

    std::filesystem::path path_;
    std::filesystem::path keptAside_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    Values values_;
    Values pending_;
    std::string problem_;
    int64_t lastAttemptMs_ = 0;
    bool readOnly_ = false;
    int lockFd_ = -1;
};

// a + b held at the 32-bit limits.
int32_t saturatingAdd(int32_t a, int64_t b);

// $XDG_DATA_HOME/roadrules/store.db, else $HOME/.local/share/roadrules/store.db.
std::filesystem::path defaultStorePath();

}  // namespace rr
