/*
 * A write is echoed first, then stamped with the current frame and appended under the mutex, and
 * the oldest lines are dropped once the ring is over capacity. written_ counts writes and is not
 * lowered by trimming or clear(), so a caller can note sequence(), do some work and pass the
 * number to linesSince() to read what was logged in between.
 */
#include "engine/core/Log.h"

#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <stdexcept>

namespace rr {

namespace {
std::shared_ptr<spdlog::logger> echoLogger() {
    static std::shared_ptr<spdlog::logger> logger = [] {
        auto l = std::make_shared<spdlog::logger>(
            "roadrules", std::make_shared<spdlog::sinks::stderr_sink_mt>());
        l->set_pattern("[%l] %v");
        // Lets everything through, because write() has already filtered by echo_.
        l->set_level(spdlog::level::trace);
        return l;
    }();
    return logger;
}

spdlog::level::level_enum toSpd(LogLevel level) {
    switch (level) {
        case LogLevel::Debug:
            return spdlog::level::debug;
        case LogLevel::Info:
            return spdlog::level::info;
        case LogLevel::Warning:
            return spdlog::level::warn;
        case LogLevel::Error:
            return spdlog::level::err;
        case LogLevel::Off:
            return spdlog::level::off;
    }
    return spdlog::level::info;
}
}  // namespace

const char* logLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Debug:
            return "debug";
        case LogLevel::Info:
            return "info";
        case LogLevel::Warning:
            return "warning";
        case LogLevel::Error:
            return "error";
        case LogLevel::Off:
            return "off";
    }
    return "info";
}

// The match is exact and case-sensitive: "warning" is accepted, "Warning" and "warn" throw.
LogLevel parseLogLevel(const std::string& text) {
    for (LogLevel l :
         {LogLevel::Debug, LogLevel::Info, LogLevel::Warning, LogLevel::Error, LogLevel::Off})
        if (text == logLevelName(l)) return l;
    throw std::invalid_argument("unknown log level '" + text +
                                "' (use debug, info, warning, error or off)");
}

Log& Log::get() {
    static Log log;
    return log;
}

// Creating the echo logger here completes its static before the Log's own, so at exit it is
// destroyed after the Log.
Log::Log() {
    echoLogger();
}

void Log::write(LogLevel level, std::string text) {
    // Off is excluded by name because it compares at or above any threshold, Off included. The
    // echo happens outside mutex_, so lines from two threads may reach stderr in another order
    // than the ring.
    if (level >= echo_.load() && level != LogLevel::Off) echoLogger()->log(toSpd(level), text);
    std::lock_guard lock(mutex_);
    lines_.push_back({frame_.load(), level, std::move(text)});
    ++written_;
    ++counts_[static_cast<size_t>(level)];
    while (lines_.size() > capacity_) lines_.pop_front();
}

std::vector<LogLine> Log::lines() const {
    std::lock_guard lock(mutex_);
    return {lines_.begin(), lines_.end()};
}

std::vector<LogLine> Log::linesSince(uint64_t sequence) const {
    std::lock_guard lock(mutex_);
    // Also keeps the unsigned subtraction below from wrapping.
    if (sequence >= written_) return {};
    size_t wanted = static_cast<size_t>(written_ - sequence);
    // Lines already dropped cannot be returned: with 5000 written, a sequence of 100 and 4096
    // held, 4900 are wanted and the newest 4096 come back.
    size_t n = std::min(wanted, lines_.size());
    return {lines_.end() - static_cast<std::ptrdiff_t>(n), lines_.end()};
}

uint64_t Log::sequence() const {
    std::lock_guard lock(mutex_);
    return written_;
}

uint64_t Log::countOf(LogLevel level) const {
    std::lock_guard lock(mutex_);
    return counts_[static_cast<size_t>(level)];
}

bool Log::contains(const std::string& needle) const {
    std::lock_guard lock(mutex_);
    return std::any_of(lines_.begin(), lines_.end(),
                       [&](const LogLine& l) { return l.text.find(needle) != std::string::npos; });
}

void Log::clear() {
    std::lock_guard lock(mutex_);
    // written_ and counts_ are left alone, so sequence numbers and totals stay valid.
    lines_.clear();
}

void Log::setCapacity(size_t lines) {
    std::lock_guard lock(mutex_);
    // A capacity of 0 becomes 1, so the newest line is still kept.
    capacity_ = std::max<size_t>(1, lines);
    while (lines_.size() > capacity_) lines_.pop_front();
}

void Log::setEchoLevel(LogLevel level) {
    echo_.store(level);
}

}  // namespace rr
