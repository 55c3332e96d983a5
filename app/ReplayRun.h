#pragma once

// Plays kept runs again headless, in a game of their own on a scratch saved
// game (the player's is never opened): for --replay, and for the script step
// "replay" (docs/replays.md, docs/scripts.md).

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/Options.h"
#include "game/replay/RunFile.h"

namespace rr {

class Game;
class MomentViewer;
class World;

// A game of its own for a replay: a scratch saved game in a temporary
// folder (gone with it), headless unless a window is opened on it, keeping
// no runs of its own.
class ReplayGame {
public:
    ReplayGame(const GameOptions& base, const std::filesystem::path& executable);
    ~ReplayGame();
    Game& game() { return *game_; }

private:
    std::filesystem::path folder_;
    std::unique_ptr<Game> game_;
};

struct ReplayResult {
    RunRecord run;       // as recorded
    RunOutcome outcome;  // as the replay ended it
    std::string outOfStep;
    std::string differences;
    bool handlingChanged = false;
    std::vector<std::string> missing;  // elements the run tapped that the replay did not find
    bool same() const { return outOfStep.empty() && differences.empty(); }
};

// `base` gives the content folder and device; `onCarReady` may change the
// level before it runs (tests). Throws RunFileError for a file it refuses.
ReplayResult replayRun(const GameOptions& base, const std::filesystem::path& executable,
                       const RunRecord& run, std::function<void(World&)> onCarReady = {});

// The run in a file, or none once `err` has been told why the file was refused.
std::optional<RunRecord> readRunOrSay(const std::filesystem::path& file, std::ostream& err);

// Shows a rule moment chosen on a panel in a window of its own (windowed play).
std::unique_ptr<MomentViewer> makeMomentViewer();

// --replay FILE --watch: the replay in a window; the exit status.
int runReplayWatch(const GameOptions& options, const std::filesystem::path& executable,
                   std::ostream& err);

// --replay FILE: prints the run's result and the replay's; the exit status.
int runReplayMode(const GameOptions& options, const std::filesystem::path& executable,
                  std::ostream& out, std::ostream& err);

}  // namespace rr
