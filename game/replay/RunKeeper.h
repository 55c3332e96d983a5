#pragma once

// Keeps finished and failed runs in a folder of their own beside the saved
// game ("runs/"), never in the store: the store's file is never opened here,
// so keeping runs cannot cost the player a coin. Per level and mode it keeps
// the last kLastRuns runs and, apart, the best clean run (the highest score,
// then the shortest time).
//
// Files are written on a worker thread, each to a temporary name first and
// then renamed, so a frame never waits for the disk and a run cut off by a
// crash leaves no half file under a run's name. The destructor finishes what
// is queued.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "game/replay/RunFile.h"

namespace rr {

class RunKeeper {
public:
    static constexpr int kLastRuns = 5;

    explicit RunKeeper(std::filesystem::path folder);
    ~RunKeeper();
    RunKeeper(const RunKeeper&) = delete;
    RunKeeper& operator=(const RunKeeper&) = delete;

    // The runs folder beside a saved game's file.
    static std::filesystem::path folderFor(const std::filesystem::path& storeFile);
    const std::filesystem::path& folder() const { return folder_; }

    // Queues a run to be kept; returns at once with the file it will be in.
    std::filesystem::path keep(const RunRecord& run);
    // Waits until everything queued is on disk.
    void flush();

    // "driving-03", "parking-12", "steering-01".
    static std::string levelName(int32_t mode, int32_t level);
    std::filesystem::path bestRunPath(int32_t mode, int32_t level) const;
    // The kept runs of a level, oldest first (the best run apart).
    std::vector<std::filesystem::path> lastRuns(int32_t mode, int32_t level) const;

    // What went wrong keeping the last run (empty when it went well).
    std::string problem() const;

private:
    struct Job {
        std::filesystem::path file;
        std::vector<uint8_t> bytes;
        int32_t mode = 0, level = 0;
        bool clean = false;
        int32_t score = 0;
        double seconds = 0.0;
    };
    void work();
    void write(const Job& job);

    std::filesystem::path folder_;
    mutable std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::deque<Job> queue_;
    bool busy_ = false;
    bool stop_ = false;
    uint64_t sequence_ = 0;
    std::string problem_;
    std::thread worker_;
};

}  // namespace rr
