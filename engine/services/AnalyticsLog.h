#pragma once

// Where the analytics platform keeps what the game sent: one JSON line per
// event in a file of the data folder, so a person can see it. The file is
// capped: when it passes the cap it becomes FILE.1 (replacing an older one)
// and a fresh file starts, so at most twice the cap is ever kept.
// funnelOf() turns the names into a per-level funnel (`roadrules --funnel`).

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace rr {

struct AnalyticsEvent;

class AnalyticsLog {
public:
    static constexpr uintmax_t kDefaultCapBytes = 256 * 1024;

    explicit AnalyticsLog(std::filesystem::path file, uintmax_t capBytes = kDefaultCapBytes);

    const std::filesystem::path& file() const { return file_; }
    std::filesystem::path olderFile() const;
    // Appends one line; a file that cannot be written is a warning, once.
    void append(const AnalyticsEvent& event);

    struct Read {
        std::vector<std::string> names;  // oldest first
        int unreadable = 0;              // lines that were not events
    };
    // Both files, the older first. Missing files read as empty.
    static Read read(const std::filesystem::path& file);

private:
    std::filesystem::path file_;
    uintmax_t cap_;
    bool warned_ = false;
};

// One line of the funnel: a mode and level, and how often each outcome came.
struct FunnelRow {
    std::string mode;  // "driving", "parking", "steering"
    int level = 0;
    int started = 0, completed = 0, failed = 0, skipped = 0, restarted = 0, next = 0;
};

// Rows by mode (driving, parking, steering) then level; names that are not
// level events are left out.
std::vector<FunnelRow> funnelOf(const std::vector<std::string>& names);
// The rows as a text table with a header.
std::string funnelTable(const std::vector<FunnelRow>& rows);

}  // namespace rr
