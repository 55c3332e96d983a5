// --replay FILE --watch: a kept run played again in a window, the player's
// controls locked (no input reaches the game), with pause, faster and
// slower play and three cameras.

#include <SDL.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iostream>
#include <memory>
#include <vector>
#include <thread>

#include "app/Game.h"
#include "app/ReplayRun.h"
#include "engine/core/Log.h"
#include "engine/render/gl/GlContext.h"
#include "engine/render/gl/GlRenderer.h"
#include "game/replay/MomentViewer.h"
#include "game/replay/ReplayView.h"
#include "game/replay/RunKeeper.h"
#include "game/replay/RunPlayer.h"

namespace rr {

namespace {

constexpr float kSpeeds[] = {0.25f, 0.5f, 1.0f, 2.0f, 4.0f};
constexpr double kMomentBefore = 3.0;  // s shown before a rule moment
constexpr double kMomentAfter = 2.0;   // and after it

ReplayView::Camera cameraNamed(const std::string& name) {
    return name == "above"   ? ReplayView::Camera::Above
           : name == "zones" ? ReplayView::Camera::Zones
                             : ReplayView::Camera::Follow;
}

// A rule moment in a window of its own: this program again, on the run's
// file, with --watch --moment. The arguments go to the program as they are
// (no shell reads them); the window closes on its own, and its exit is
// collected when the next one opens or the game ends.
class SpawningMomentViewer : public MomentViewer {
public:
    ~SpawningMomentViewer() override { reap(true); }
    void showMoment(const std::filesystem::path& run, int rule) override {
        reap(false);
        std::error_code ec;
        const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
        if (ec) {
            logWarning("rule moment: cannot find this program to play it ({})", ec.message());
            return;
        }
        const std::string exe = self.string(), file = run.string(),
                          moment = std::to_string(rule);
        std::vector<char*> argv = {const_cast<char*>(exe.c_str()),
                                   const_cast<char*>("--replay"),
                                   const_cast<char*>(file.c_str()),
                                   const_cast<char*>("--watch"),
                                   const_cast<char*>("--moment"),
                                   const_cast<char*>(moment.c_str()),
                                   nullptr};
        pid_t pid = 0;
        const int error = posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv.data(), environ);
        if (error != 0) {
            logWarning("rule moment: cannot start the replay: {}", std::strerror(error));
            return;
        }
        children_.push_back(pid);
        logInfo("rule moment {} of {} plays in a window of its own", rule, file);
    }

private:
    void reap(bool wait) {
        std::erase_if(children_, [&](pid_t pid) {
            int status = 0;
            return waitpid(pid, &status, wait ? 0 : WNOHANG) != 0;
        });
    }
    std::vector<pid_t> children_;
};

}  // namespace

std::unique_ptr<MomentViewer> makeMomentViewer() { return std::make_unique<SpawningMomentViewer>(); }

int runReplayWatch(const GameOptions& options, const std::filesystem::path& executable,
                   std::ostream& err) {
    const std::optional<RunRecord> read = readRunOrSay(options.replay, err);
    if (!read) return 1;
    const RunRecord& run = *read;
    const RunRule* moment = nullptr;
    if (options.moment) {
        if (*options.moment > static_cast<int>(run.outcome.rules.size())) {
            err << fmt::format("roadrules: --moment {}: the run has {} rule results\n",
                               *options.moment, run.outcome.rules.size());
            return 1;
        }
        moment = &run.outcome.rules[*options.moment - 1];
    }
    ReplayGame replay(options, executable);
    Game& game = replay.game();
    World& world = game.world();
    RunPlayer player(world, run);
    // Before the renderer, so the camera from above is in place when it draws.
    ReplayView view(world, player);
    GlRenderer& renderer = game.startRendering(true);
    GlContext& gl = *game.glContext();
    player.prepare(game.store());
    game.applyStoredQuality();

    if (moment) {
        // Played unseen up to a little before the moment, then watched from above.
        world.removeSystem(&renderer);
        while (player.seconds() < moment->seconds - kMomentBefore && player.step()) {
        }
        world.addSystem(&renderer);
        view.setCamera(ReplayView::Camera::Above);
        view.holdAbove(moment->carPosition);
        view.setCaption(fmt::format("{} {}{}", moment->followed ? "[tick]" : "[cross]",
                                    moment->text,
                                    moment->zone.empty() ? "" : "  zone " + moment->zone));
    } else if (!options.camera.empty()) {
        view.setCamera(cameraNamed(options.camera));
    }

    size_t speedIndex = 2;
    bool paused = false;
    double credit = 0.0;
    bool running = true;
    int shown = 0;
    using Clock = std::chrono::steady_clock;
    auto nextFrame = Clock::now();
    while (running) {
        // Real time, whether or not the display paces the swaps.
        nextFrame += std::chrono::microseconds(16667);
        std::this_thread::sleep_until(nextFrame);
        if (Clock::now() - nextFrame > std::chrono::milliseconds(100)) nextFrame = Clock::now();
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            if (e.type == SDL_QUIT) running = false;
            if (e.type == SDL_WINDOWEVENT && (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                                              e.window.event == SDL_WINDOWEVENT_RESIZED))
                game.feedDrawableSize();
            if (e.type != SDL_KEYDOWN || e.key.repeat) continue;
            // Only the replay's own keys: the game's controls are locked.
            switch (e.key.keysym.sym) {
                case SDLK_ESCAPE:
                    running = false;
                    break;
                case SDLK_SPACE:
                    paused = !paused;
                    break;
                case SDLK_PLUS:
                case SDLK_EQUALS:
                case SDLK_KP_PLUS:
                    speedIndex = std::min(speedIndex + 1, std::size(kSpeeds) - 1);
                    break;
                case SDLK_MINUS:
                case SDLK_KP_MINUS:
                    speedIndex = speedIndex > 0 ? speedIndex - 1 : 0;
                    break;
                case SDLK_c:
                    view.nextCamera();
                    break;
                default:
                    break;
            }
        }
        if (!running) break;
        const bool momentOver = moment && player.seconds() >= moment->seconds + kMomentAfter;
        const bool over = !player.nextStep() || momentOver;
        view.setPlaySpeed(paused || over ? 0.0f : kSpeeds[speedIndex]);
        if (!paused && !over) credit += kSpeeds[speedIndex];
        bool stepped = false;
        while (credit >= 1.0 && player.step()) {
            credit -= 1.0;
            stepped = true;
        }
        // A frame that runs no step still shows what there is (paused, slower).
        if (!stepped) {
            view.render(world);
            renderer.render(world);
            view.frameEnd(world);
        }
        renderer.present(gl.drawableSize());
        gl.swap();
        ++shown;
        if ((options.frames && shown >= *options.frames) || (momentOver && options.frames))
            running = false;
    }
    if (!options.capture.empty()) {
        renderer.capture(options.capture);
        logInfo("replay: the last frame shown is in {}", options.capture.string());
    }
    if (!player.outOfStep().empty()) {
        err << "roadrules: replay " << options.replay.string() << ": " << player.outOfStep()
            << "\n";
        return 1;
    }
    return 0;
}

}  // namespace rr
