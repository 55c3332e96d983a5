#pragma once

// The engine log: every line goes to a ring buffer that reports and tests read,
// and is echoed to stderr through spdlog from a chosen level up. Safe to call
// from any thread (the simulated services call back off the main thread).

#include <fmt/format.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace rr {

enum class LogLevel { Debug = 0, Info = 1, Warning = 2, Error = 3, Off = 4 };

const char* logLevelName(LogLevel level);
// Parses "debug", "info", "warning", "error", "off"; throws std::invalid_argument.
LogLevel parseLogLevel(const std::string& text);

struct LogLine {
    int64_t frame = 0;
    LogLevel level = LogLevel::Info;
    std::string text;
};

class Log {
public:
    static Log& get();

    void write(LogLevel level, std::string text);
    std::vector<LogLine> lines() const;
    // Lines written since the given sequence number (see sequence()).
    std::vector<LogLine> linesSince(uint64_t sequence) const;
    uint64_t sequence() const;
    // Lines written at a level since the program started. Unlike the ring
    // buffer these never forget, so summaries can count on them.
    uint64_t countOf(LogLevel level) const;
    bool contains(const std::string& needle) const;
    void clear();

    void setCapacity(size_t lines);
    void setEchoLevel(LogLevel level);
    LogLevel echoLevel() const { return echo_.load(); }
    // The frame counter stamped on each line (the running world sets it).
    void setFrame(int64_t frame) { frame_.store(frame); }

private:
    Log();
    mutable std::mutex mutex_;
    std::deque<LogLine> lines_;
    size_t capacity_ = 4096;
    uint64_t written_ = 0;
    uint64_t counts_[5] = {};
    std::atomic<LogLevel> echo_{LogLevel::Warning};
    std::atomic<int64_t> frame_{0};
};

template <class... Args>
void logDebug(fmt::format_string<Args...> f, Args&&... args) {
    Log::get().write(LogLevel::Debug, fmt::format(f, std::forward<Args>(args)...));
}
template <class... Args>
void logInfo(fmt::format_string<Args...> f, Args&&... args) {
    Log::get().write(LogLevel::Info, fmt::format(f, std::forward<Args>(args)...));
}
template <class... Args>
void logWarning(fmt::format_string<Args...> f, Args&&... args) {
    Log::get().write(LogLevel::Warning, fmt::format(f, std::forward<Args>(args)...));
}
template <class... Args>
void logError(fmt::format_string<Args...> f, Args&&... args) {
    Log::get().write(LogLevel::Error, fmt::format(f, std::forward<Args>(args)...));
}

}  // namespace rr
