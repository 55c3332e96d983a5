/*
 * Stores analytics events as JSON lines in a size-capped file and turns the stored names into a
 * per-level funnel. Writing checks the file's size first, moves a full file aside, then adds one
 * line, so the older file always holds the earlier events. Reading goes through the older file and
 * then the current one, which keeps names in the order they were written. Those names feed the
 * funnel count, whose rows the table function prints.
 */
#include "engine/services/AnalyticsLog.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <array>
#include <charconv>
#include <fstream>
#include <map>
#include <system_error>

#include "engine/core/Log.h"
#include "engine/services/GameServices.h"

namespace rr {

AnalyticsLog::AnalyticsLog(std::filesystem::path file, uintmax_t capBytes)
    : file_(std::move(file)), cap_(capBytes) {}

std::filesystem::path AnalyticsLog::olderFile() const {
    return std::filesystem::path(file_.string() + ".1");
}

void AnalyticsLog::append(const AnalyticsEvent& event) {
    std::error_code ec;
    // A missing file sets ec, so the first event never triggers a rename. The size is checked
    // before writing: with a cap of 262144, a file of 262100 bytes still takes an 80-byte line,
    // and the next append sets it aside.
    const uintmax_t size = std::filesystem::file_size(file_, ec);
    if (!ec && size >= cap_) {
        std::filesystem::rename(file_, olderFile(), ec);
        if (ec && !warned_) {
            logWarning("analytics log: cannot set {} aside: {}", file_.string(), ec.message());
            warned_ = true;
        }
    }
    // A bare file name has no parent path, so there is no folder to create. A failure here is not
    // reported by itself; it shows when the file cannot be opened below.
    if (!file_.parent_path().empty()) std::filesystem::create_directories(file_.parent_path(), ec);
    nlohmann::json line = {{"name", event.name}, {"time", event.time}, {"frame", event.frame}};
    std::ofstream out(file_, std::ios::app | std::ios::binary);
    if (out) out << line.dump() << '\n';
    if ((!out || !out.good()) && !warned_) {
        logWarning("analytics log: cannot write {}", file_.string());
        warned_ = true;
    }
}

AnalyticsLog::Read AnalyticsLog::read(const std::filesystem::path& file) {
    Read r;
    for (const std::filesystem::path& p : {std::filesystem::path(file.string() + ".1"), file}) {
        std::ifstream in(p, std::ios::binary);
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty()) continue;
            // With exceptions turned off, malformed text gives a discarded value that is not an
            // object, so a half-written line is counted as unreadable and reading goes on.
            const nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
            if (j.is_object() && j.contains("name") && j["name"].is_string())
                r.names.push_back(j["name"].get<std::string>());
            else
                ++r.unreadable;
        }
    }
    return r;
}

std::vector<FunnelRow> funnelOf(const std::vector<std::string>& names) {
    static const std::array<std::pair<const char*, const char*>, 3> kModes = {
        {{"drivingMode_", "driving"}, {"parkingMode_", "parking"}, {"steeringMode_", "steering"}}};
    // The ordered map sorts the rows by position in kModes, then by level number, so level 10
    // follows level 9.
    std::map<std::pair<int, int>, FunnelRow> rows;  // (mode index, level)
    for (const std::string& name : names) {
        for (size_t m = 0; m < kModes.size(); ++m) {
            const std::string prefix = kModes[m].first;
            if (name.rfind(prefix, 0) != 0) continue;
            const char* begin = name.data() + prefix.size();
            const char* end = name.data() + name.size();
            int level = 0;
            // Parsing stops at the first character that is not a digit: "drivingMode_12_failed"
            // gives level 12 and suffix "_failed". Missing digits, overflow, zero and negative
            // levels drop the name.
            auto [rest, ec] = std::from_chars(begin, end, level);
            if (ec != std::errc() || rest == begin || level <= 0) break;
            const std::string suffix(rest, end);
            // The row is created before the suffix is looked at, so a level with an unknown suffix
            // still appears, with zero counts.
            FunnelRow& row = rows[{static_cast<int>(m), level}];
            row.mode = kModes[m].second;
            row.level = level;
            if (suffix == "_start")
                ++row.started;
            else if (suffix == "_completed")
                ++row.completed;
            else if (suffix == "_failed")
                ++row.failed;
            else if (suffix == "_skipped")
                ++row.skipped;
            else if (suffix == "_restart")
                ++row.restarted;
            else if (suffix == "_next")
                ++row.next;
            break;
        }
    }
    std::vector<FunnelRow> out;
    for (auto& [key, row] : rows) out.push_back(row);
    return out;
}

std::string funnelTable(const std::vector<FunnelRow>& rows) {
    std::string out =
        fmt::format("{:<9} {:>5} {:>8} {:>10} {:>7} {:>8} {:>9} {:>5}\n", "mode", "level",
                    "started", "completed", "failed", "skipped", "restarted", "next");
    for (const FunnelRow& r : rows)
        out += fmt::format("{:<9} {:>5} {:>8} {:>10} {:>7} {:>8} {:>9} {:>5}\n", r.mode, r.level,
                           r.started, r.completed, r.failed, r.skipped, r.restarted, r.next);
    return out;
}

}  // namespace rr
