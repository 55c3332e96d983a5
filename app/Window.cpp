#include "app/Window.h"

#include <SDL.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <ctime>

#include "engine/audio/SoundOutput.h"
#include "engine/core/Log.h"
#include "engine/input/InputDevices.h"
#include "engine/platform/DataDir.h"
#include "engine/render/gl/GlContext.h"
#include "engine/render/gl/GlRenderer.h"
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
    GlContext& gl = *game.glContext();
    World& world = game.world();
    InputDevices input(world, game.ui(), KeyMap::defaultFile());
    std::unique_ptr<SoundOutput> sound;
    try {
        sound = std::make_unique<SoundOutput>(game.audio(), game.assets());
    } catch (const std::exception& e) {
        logWarning("no sound: {}", e.what());
    }
    game.start();
    logInfo("window open: {} x {} pixels on the '{}' video driver", gl.drawableSize().x,
            gl.drawableSize().y, gl.videoDriver());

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
        const double dt =
            std::clamp(std::chrono::duration<double>(now - last).count(), 0.0, kLongestFrame);
        last = now;
        world.frame(static_cast<float>(dt));  // the renderer draws in the frame's render phase
        if (sound) sound->update();
        showSaveProblem(gl, game.store(), shownProblem);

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
    return 0;
}

}  // namespace rr
