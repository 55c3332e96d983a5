#pragma once

// The persistent store: 32-bit integers under text keys, kept in SQLite.
// Every write is on disk (WAL, synchronous=FULL) when setInt returns, so a
// crash or a power cut loses nothing acknowledged. Reads are served from a
// copy in memory loaded at open. Main thread only.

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

class Store {
public:
    // Opens or creates the store file (and its folder, mode 0700). A file that
    // is not a usable store is kept aside (see keptAsidePath) and a fresh one
    // takes its place. Throws StoreError naming the path when the file cannot
    // be opened or created at all.
    static std::unique_ptr<Store> open(const std::filesystem::path& file);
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
    // Durable when it returns. Throws StoreError on failure, and the value
    // read back is then unchanged.
    void setInt(std::string_view key, int32_t value);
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
    void disconnect();
    void loadValues();

    std::filesystem::path path_;
    std::filesystem::path keptAside_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    Values values_;
};

// $XDG_DATA_HOME/roadrules/store.db, else $HOME/.local/share/roadrules/store.db.
std::filesystem::path defaultStorePath();

}  // namespace rr
