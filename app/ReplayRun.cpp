/*
 * Plays a recorded run again in a throwaway game and compares the two endings. runReplayMode reads
 * the file and hands the record to replayRun, which builds a ReplayGame on a scratch store, lets a
 * RunPlayer play the run to its end and copies the findings out before that game is destroyed. The
 * exit status is 0 only when the replay stayed in step and ended without differences.
 */
#include "app/ReplayRun.h"

#include <fmt/format.h>
#include <unistd.h>

#include <atomic>
#include <ostream>

#include "app/Game.h"
#include "game/replay/RunKeeper.h"
#include "game/replay/RunPlayer.h"

namespace rr {

namespace fs = std::filesystem;

ReplayGame::ReplayGame(const GameOptions& base, const fs::path& executable) {
    static std::atomic<int> counter{0};
    // The process id keeps two programs apart and the counter keeps apart the replays within one,
    // so no two share a store.
    folder_ = fs::temp_directory_path() / fmt::format("roadrules-replay-{}-{}", ::getpid(), counter++);
    // Process ids come round again, and a folder left by an earlier process would bring its old
    // store into this replay.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    GameOptions o = base;
    o.store = folder_ / "store.db";
    o.readOnlyStore = false;
    o.script.clear();
    o.scene.clear();
    o.demo = o.demoParking = false;
    if (o.replay.empty()) o.replay = "(a run)";  // keeps the replay's game from recording
    game_ = std::make_unique<Game>(o, executable);
}

ReplayGame::~ReplayGame() {
    // The game goes first because its store file lies in the folder. The error_code form of
    // remove_all reports a failed delete without throwing, which a destructor must not do.
    game_.reset();
    std::error_code ec;
    fs::remove_all(folder_, ec);
}

std::optional<RunRecord> readRunOrSay(const fs::path& file, std::ostream& err) {
    try {
        return readRunFile(file);
    } catch (const RunFileError& e) {
        err << "roadrules: " << e.what() << "\n";
        return std::nullopt;
    }
}

ReplayResult replayRun(const GameOptions& base, const fs::path& executable, const RunRecord& run,
                       std::function<void(World&)> onCarReady) {
    GameOptions o = base;
    o.headless = true;
    ReplayResult result;
    result.run = run;
    {
        ReplayGame replay(o, executable);
        Game& game = replay.game();
        RunPlayer player(game.world(), run);
        player.onCarReady = std::move(onCarReady);
        // The order matters: applyStoredQuality() reads the graphics step from the store, so the
        // run's saved game has to be in there before it, and the level set before the first frame
        // plays.
        player.prepare(game.store());
        game.applyStoredQuality();
        player.playToEnd();
        result.outcome = player.outcome();
        result.outOfStep = player.outOfStep();
        // Endings are compared only for a replay that stayed in step. Otherwise differences stays
        // empty, so an empty text alone does not mean the same result; same() tests both.
        result.differences = player.outOfStep().empty() ? player.differences() : std::string();
        result.handlingChanged = player.handlingChanged();
        result.missing = player.missing();
    }
    return result;
}

int runReplayMode(const GameOptions& options, const fs::path& executable, std::ostream& out,
                  std::ostream& err) {
    const std::optional<RunRecord> read = readRunOrSay(options.replay, err);
    if (!read) return 1;
    const RunRecord& run = *read;
    out << fmt::format("roadrules: run of {} ({} frames, {:.2f} s)\n",
                       RunKeeper::levelName(run.mode, run.level), run.frameCount(),
                       run.outcome.finishSeconds);
    out << "  recorded: " << describeOutcome(run.outcome) << "\n";
    const ReplayResult r = replayRun(options, executable, run);
    out << "  replayed: " << describeOutcome(r.outcome) << "\n";
    if (!r.outOfStep.empty()) {
        err << "roadrules: replay " << options.replay.string() << ": " << r.outOfStep << "\n";
        return 1;
    }
    if (!r.differences.empty()) {
        err << "roadrules: replay " << options.replay.string()
            << ": the replay ends otherwise than the run: " << r.differences << "\n";
        return 1;
    }
    out << "roadrules: the replay ends as the run did\n";
    return 0;
}

}  // namespace rr
