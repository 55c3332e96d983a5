#include "app/Window.h"
#include "app/ReplayRun.h"

#include <SDL.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <fstream>
#include <vector>

#include "engine/audio/SoundOutput.h"
#include "engine/core/Log.h"
#include "engine/input/InputDevices.h"
#include "engine/platform/DataDir.h"
#include "engine/render/gl/GlContext.h"
#include "engine/render/gl/GlRenderer.h"
#include "engine/services/OutsideServices.h"
#include "game/replay/MomentViewer.h"
#include "game/world/JudgeView.h"

namespace rr {

namespace {

// A frame that took longer than this (a debugger stop, a dragged window)
// counts as this long, so the game does not leap ahead afterwards.
constexpr double kLongestFrame = 0.1;

bool isFullscreenToggle(const SDL_KeyboardEvent& key) {
    if (key.repeat) return false;
    const SDL_Keycode k = key.keysym.sym;
    return k == SDLK_F11 ||
           ((k == SDLK_RETURN || k == SDLK_KP_ENTER) && (key.keysym.mod & KMOD_ALT));
}

}  // namespace

FrameTimes summarizeFrameTimes(std::vector<double> ms) {
    FrameTimes t;
    t.frames = ms.size();
    if (ms.empty()) return t;
    std::sort(ms.begin(), ms.end());
    // Nearest rank: the smallest time at least that share of frames do not exceed.
    auto rank = [&](double share) {
        const size_t r = static_cast<size_t>(std::ceil(share * static_cast<double>(ms.size())));
        return ms[std::clamp<size_t>(r, 1, ms.size()) - 1];
    };
    t.medianMs = rank(0.5);
    t.p95Ms = rank(0.95);
    t.longestMs = ms.back();
    return t;
}

std::filesystem::path nextScreenshotPath(const std::filesystem::path& folder) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    std::filesystem::path file = folder / fmt::format("roadrules-{}.png", stamp);
    for (int n = 2; std::filesystem::exists(file); ++n)
        file = folder / fmt::format("roadrules-{}-{}.png", stamp, n);
    return file;
}

// Writes the saved game could not take yet are retried every frame; while
// they wait the player is told in the title bar, and told again when they land.
static void showSaveProblem(GlContext& gl, Store& store, std::string& shown) {
    store.flush();
    const std::string& problem = store.problem();
    if (problem == shown || !gl.window()) return;
    const bool landed = problem.empty() && !shown.empty();
    shown = problem;
    const std::string title = problem.empty()
                                  ? (landed ? "roadrules - progress saved" : "roadrules")
                                  : "roadrules - not saved yet: " + problem;
    SDL_SetWindowTitle(gl.window(), title.c_str());
}

int runWindow(Game& game) {
    GlRenderer& renderer = game.startRendering(true);
    renderer.setWarmUp(true);  // shaders the first frame does not need build while the splash shows
    GlContext& gl = *game.glContext();
    World& world = game.world();
    InputDevices input(world, game.ui(), KeyMap::defaultFile());
    std::unique_ptr<SoundOutput> sound;
    try {
        sound = std::make_unique<SoundOutput>(game.audio(), game.assets());
    } catch (const std::exception& e) {
        logWarning("no sound: {}", e.what());
    }
    // A rule moment chosen on a panel plays in a window beside the game.
    const std::unique_ptr<MomentViewer> moments = makeMomentViewer();
    world.provide<MomentViewer>(moments.get());
    struct Unprovide {
        World& world;
        ~Unprovide() { world.provide<MomentViewer>(nullptr); }
    } unprovide{world};
    game.start();
    logInfo("window open: {} x {} pixels on the '{}' video driver", gl.drawableSize().x,
            gl.drawableSize().y, gl.videoDriver());

    const GameOptions& options = game.options();
    std::ofstream frameLog;
    std::vector<double> frameMs;
    if (!options.frameLog.empty()) {
        frameLog.open(options.frameLog);
        if (!frameLog) throw std::runtime_error("cannot write the frame log " + options.frameLog.string());
        frameMs.reserve(1 << 16);
    }
    // --frames and --seconds end a windowed run too (the measuring scripts).
    const double stopAfter = options.seconds.value_or(0.0);
    double played = 0.0;

    using Clock = std::chrono::steady_clock;
    auto last = Clock::now();
    bool running = true;
    std::string shownProblem;
    while (running) {
        bool screenshot = false;
        input.beginFrame();
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            if (e.type == SDL_QUIT) {
                running = false;
            } else if (e.type == SDL_WINDOWEVENT &&
                       (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                        e.window.event == SDL_WINDOWEVENT_RESIZED)) {
                game.feedDrawableSize();
            } else if (e.type == SDL_WINDOWEVENT) {
                // The app goes to the background and comes back, as on a phone.
                const auto ev = e.window.event;
                if (ev == SDL_WINDOWEVENT_FOCUS_LOST || ev == SDL_WINDOWEVENT_MINIMIZED)
                    game.outside().lifecycle().pause();
                else if (ev == SDL_WINDOWEVENT_FOCUS_GAINED || ev == SDL_WINDOWEVENT_RESTORED)
                    game.outside().lifecycle().resume();
            } else if (e.type == SDL_KEYDOWN && isFullscreenToggle(e.key)) {
                gl.setFullscreen(!gl.fullscreen());
                game.feedDrawableSize();
            } else if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_F12 && !e.key.repeat) {
                screenshot = true;
            } else if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_j && !e.key.repeat) {
                JudgeView::of(world).toggle();
            } else {
                input.handleEvent(e);
            }
        }
        input.endFrame();
        if (!running) break;

        const auto now = Clock::now();
        const double real = std::chrono::duration<double>(now - last).count();
        const double dt = std::clamp(real, 0.0, kLongestFrame);
        last = now;
        // The time since the last frame's start: one whole frame, drawing and swap included.
        if (frameLog.is_open() && world.time().frameCount > 0) {
            frameMs.push_back(real * 1000.0);
            frameLog << fmt::format("{:.3f}\n", real * 1000.0);
        }
        played += dt;
        if ((options.frames && world.time().frameCount >= *options.frames) ||
            (options.seconds && played > stopAfter))
            break;
        world.frame(static_cast<float>(dt));  // the renderer draws in the frame's render phase
        if (sound) sound->update();
        showSaveProblem(gl, game.store(), shownProblem);
        if (game.device().quitRequested()) running = false;

        if (screenshot) {
            try {
                const auto file = nextScreenshotPath(userDataHome() / "roadrules" / "screenshots");
                renderer.capture(file);
                logInfo("screenshot saved to {}", file.string());
            } catch (const std::exception& ex) {
                logError("screenshot not saved: {}", ex.what());
            }
        }
        renderer.present(gl.drawableSize());
        gl.swap();
    }
    logInfo("window closed after {} frames", world.time().frameCount);
    if (frameLog.is_open()) {
        const FrameTimes t = summarizeFrameTimes(std::move(frameMs));
        const std::string summary =
            fmt::format("# frames {} median {:.2f} ms p95 {:.2f} ms longest {:.2f} ms", t.frames,
                        t.medianMs, t.p95Ms, t.longestMs);
        frameLog << summary << "\n";
        logInfo("frame times: {}", summary.substr(2));
        if (!frameLog) logError("the frame log {} was not written in full", options.frameLog.string());
    }
    return 0;
}

}  // namespace rr
