/*
 * Hands finished runs over to one worker thread that writes them. keep() encodes a run, picks its
 * file name and queues a job; work() takes the jobs in order, and write() stores each one, removes
 * the level's oldest runs and may replace its best. The queue, the flags and the last problem are
 * shared under mutex_, which is released while the disk is in use.
 */
#include "game/replay/RunKeeper.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <fstream>


namespace rr {

namespace fs = std::filesystem;

namespace {

constexpr const char* kExtension = ".rrrun";

bool writeAtomically(const fs::path& file, const std::vector<uint8_t>& bytes, std::string& error) {
    const fs::path temp = fs::path(file).concat(".part");
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        // Closing flushes the buffer, so a full disk may show only here; fail() is asked
        // afterwards.
        out.close();
        if (out.fail()) {
            error = "cannot write " + temp.string();
            std::error_code ec;
            fs::remove(temp, ec);
            return false;
        }
    }
    std::error_code ec;
    fs::rename(temp, file, ec);
    if (ec) {
        error = "cannot rename " + temp.string() + ": " + ec.message();
        fs::remove(temp, ec);
        return false;
    }
    return true;
}

}  // namespace

// worker_ is declared last in the class, so the mutex, queue and flags exist before work() uses
// them.
RunKeeper::RunKeeper(fs::path folder) : folder_(std::move(folder)), worker_([this] { work(); }) {}

RunKeeper::~RunKeeper() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    worker_.join();
}

fs::path RunKeeper::folderFor(const fs::path& storeFile) { return storeFile.parent_path() / "runs"; }

std::string RunKeeper::levelName(int32_t mode, int32_t level) {
    const char* kind = mode == 2 ? "parking" : mode == 3 ? "steering" : "driving";
    return fmt::format("{}-{:02d}", kind, level);
}

fs::path RunKeeper::bestRunPath(int32_t mode, int32_t level) const {
    return folder_ / (levelName(mode, level) + "-best" + kExtension);
}

std::vector<fs::path> RunKeeper::lastRuns(int32_t mode, int32_t level) const {
    // The closing dash keeps levels apart: "driving-10" alone would also match the files of level
    // 100.
    const std::string prefix = levelName(mode, level) + "-";
    const fs::path best = bestRunPath(mode, level);
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder_, ec)) {
        const fs::path& p = e.path();
        const std::string name = p.filename().string();
        if (p.extension() == kExtension && name.rfind(prefix, 0) == 0 && p != best)
            out.push_back(p);
    }
    std::sort(out.begin(), out.end());  // the names begin with the time they were kept
    return out;
}

fs::path RunKeeper::keep(const RunRecord& run) {
    Job job;
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
    // Milliseconds padded to 14 digits make text order the order in time; the counter tells apart
    // runs kept within one millisecond.
    job.file = folder_ / fmt::format("{}-{:014d}-{:04d}{}", levelName(run.mode, run.level), ms,
                                     sequence_++ % 10000, kExtension);
    fs::path file = job.file;
    // Encoded before queueing, so the caller may change or drop the run once keep() returns.
    job.bytes = encodeRun(run);
    job.mode = run.mode;
    job.level = run.level;
    job.clean = run.outcome.clean();
    job.score = run.outcome.score;
    job.seconds = run.outcome.finishSeconds;
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(job));
    }
    wake_.notify_one();
    return file;
}

void RunKeeper::flush() {
    std::unique_lock lock(mutex_);
    // busy_ counts too: the queue is already empty while its last job is being written.
    done_.wait(lock, [&] { return queue_.empty() && !busy_; });
}

std::string RunKeeper::problem() const {
    std::lock_guard lock(mutex_);
    return problem_;
}

void RunKeeper::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stop_ || !queue_.empty(); });
        if (queue_.empty()) {
            // Stopping waits for an empty queue, so jobs queued before the destructor are still
            // written.
            if (stop_) return;
            continue;
        }
        Job job = std::move(queue_.front());
        queue_.pop_front();
        busy_ = true;
        // write() locks mutex_ itself at its end, so holding it here would deadlock.
        lock.unlock();
        write(job);
        lock.lock();
        busy_ = false;
        done_.notify_all();
    }
}

void RunKeeper::write(const Job& job) {
    std::string error;
    std::error_code ec;
    fs::create_directories(folder_, ec);
    bool ok = writeAtomically(job.file, job.bytes, error);
    if (ok) {
        std::vector<fs::path> runs = lastRuns(job.mode, job.level);
        // With seven runs, 0 + 5 < 7 and 1 + 5 < 7 remove the two oldest. Adding on the left
        // avoids an unsigned wrap when there are fewer than five.
        for (size_t i = 0; i + kLastRuns < runs.size(); ++i) fs::remove(runs[i], ec);
    }
    if (ok && job.clean) {
        const fs::path best = bestRunPath(job.mode, job.level);
        bool better = true;
        try {
            const RunRecord old = readRunFile(best);
            // 900 points in 60 s replaces 900 in 61 s, but a tie on both keeps the old file.
            better = old.mode != job.mode || old.level != job.level || !old.outcome.clean() ||
                     job.score > old.outcome.score ||
                     (job.score == old.outcome.score &&
                      job.seconds < old.outcome.finishSeconds);
        } catch (const RunFileError&) {
            // None yet, or one we cannot read: the new run takes its place.
        }
        if (better) ok = writeAtomically(best, job.bytes, error);
    }
    std::lock_guard lock(mutex_);
    // Told on the main thread (the log is the game's), by whoever asks.
    problem_ = ok ? std::string() : error;
}

}  // namespace rr
