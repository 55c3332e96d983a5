#pragma once

// Plays kept runs again headless, in a game of their own on a scratch saved
// game (the player's is never opened): for --replay, and for the script step
// "replay" (docs/replays.md, docs/scripts.md).

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <string>

#include "app/Options.h"
#include "game/replay/RunFile.h"

namespace rr {

class World;

struct ReplayResult {
    RunRecord run;       // as recorded
    RunOutcome outcome;  // as the replay ended it
    std::string outOfStep;
    std::string differences;
    bool handlingChanged = false;
    bool same() const { return outOfStep.empty() && differences.empty(); }
};

// `base` gives the content folder and device; `onCarReady` may change the
// level before it runs (tests). Throws RunFileError for a file it refuses.
ReplayResult replayRun(const GameOptions& base, const std::filesystem::path& executable,
                       const RunRecord& run, std::function<void(World&)> onCarReady = {});

// --replay FILE: prints the run's result and the replay's; the exit status.
int runReplayMode(const GameOptions& options, const std::filesystem::path& executable,
                  std::ostream& out, std::ostream& err);

}  // namespace rr
