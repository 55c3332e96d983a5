/*
 * Runs a game that is already built for a set number of fixed steps and sums the run up in text.
 * The length comes from the options, start() loads the first scene, runFrames() steps the world
 * and flushes the store, and the figures are then read back from the world, the log and the store.
 */
#include "app/Headless.h"

#include <chrono>
#include <cmath>

#include <fmt/format.h>

namespace rr {

namespace {
constexpr double kDefaultSeconds = 10.0;  // the splash, the move to the menu, the demo's sequence
}

void runHeadless(Game& game, std::ostream& out) {
    const GameOptions& o = game.options();
    // A part step still gets a whole frame: 0.02 s is 1.2 steps and runs 2 frames, 10 s runs 600.
    // Taking off 1e-9 keeps a quotient that rounding left a hair above a whole number from adding
    // a frame.
    const int frames =
        o.frames ? *o.frames
                 : static_cast<int>(
                       std::ceil(o.seconds.value_or(kDefaultSeconds) / Game::kHeadlessStep - 1e-9));
    const auto t0 = std::chrono::steady_clock::now();
    game.start();
    game.runFrames(frames);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();

    World& w = game.world();
    // Counted from start-up on, and not from the log's ring, which forgets.
    const uint64_t warnings = Log::get().countOf(LogLevel::Warning) - game.warningsAtStart();
    const uint64_t errors = Log::get().countOf(LogLevel::Error) - game.errorsAtStart();
    std::string scenes;
    for (Scene* s : w.loadedScenes()) {
        // A persistent scene with no roots has nothing in it, so the summary leaves it out.
        if (s->persistent && s->roots.empty()) continue;
        if (!scenes.empty()) scenes += ", ";
        scenes += s->name;
    }
    out << fmt::format(
        "roadrules: ran {} frames ({:.2f} s of game time) in {:.1f} ms; scenes: {}; {} objects; "
        "{} warnings, {} errors\n",
        w.time().frameCount, w.time().time, ms, scenes.empty() ? "none" : scenes, w.objectCount(),
        warnings, errors);
    if (!game.store().problem().empty())
        out << "roadrules: saved game: " << game.store().problem() << "\n";
}

}  // namespace rr
