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
    const int frames =
        o.frames ? *o.frames
                 : static_cast<int>(
                       std::ceil(o.seconds.value_or(kDefaultSeconds) / Game::kHeadlessStep - 1e-9));
    const uint64_t logStart = Log::get().sequence();
    const auto t0 = std::chrono::steady_clock::now();
    game.start();
    game.runFrames(frames);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();

    World& w = game.world();
    size_t warnings = 0, errors = 0;
    for (const LogLine& l : Log::get().linesSince(logStart)) {
        if (l.level == LogLevel::Warning) ++warnings;
        if (l.level == LogLevel::Error) ++errors;
    }
    std::string scenes;
    for (Scene* s : w.loadedScenes()) {
        if (s->persistent && s->roots.empty()) continue;
        if (!scenes.empty()) scenes += ", ";
        scenes += s->name;
    }
    out << fmt::format(
        "roadrules: ran {} frames ({:.2f} s of game time) in {:.1f} ms; scenes: {}; {} objects; "
        "{} warnings, {} errors\n",
        w.time().frameCount, w.time().time, ms, scenes.empty() ? "none" : scenes, w.objectCount(),
        warnings, errors);
}

}  // namespace rr
