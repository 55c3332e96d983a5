// From nothing to the first frame, inside one process: the game built on a
// fresh saved game (content, store, device, world, physics, UI), a GL context
// and the renderer made, the first scene (the splash) loaded and its first
// frame drawn and finished by the driver. Then, as `menu_ms`, what the move to
// the main menu costs once the splash's 9 s are up: the frames from the scene
// change until the menu's first frame is drawn. Drawn offscreen (SDL's
// offscreen driver when there is no display), 1280 x 720, warm-up on as in a
// window. What a process start adds (loading the libraries) is not in here:
// bench/peers/measure.sh times that from outside.
//
//   startup_bench [benchmark flags]

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>

#include <unistd.h>

#include "app/Game.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/render/gl/Gl.h"
#include "engine/render/gl/GlRenderer.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double ms(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

void BM_StartToFirstFrame(benchmark::State& state) {
    rr::Log::get().setEchoLevel(rr::LogLevel::Warning);
    const fs::path dir = fs::temp_directory_path() / ("rr_startup_bench_" + std::to_string(getpid()));
    double menuTotal = 0.0;
    int menus = 0;
    for (auto _ : state) {
        fs::remove_all(dir);
        fs::create_directories(dir);
        const auto t0 = Clock::now();
        rr::GameOptions o;
        o.content = RR_BENCH_CONTENT_DIR;
        o.store = dir / "store.db";
        rr::DeviceProfile p;
        p.screen = {1280, 720};
        o.deviceProfile = p;
        auto game = std::make_unique<rr::Game>(o, "");
        rr::GlRenderer& renderer = game->startRendering(false);
        renderer.setWarmUp(true);
        game->start();
        game->world().frame(1.0f / 60.0f);
        rr::glFinish();
        const auto t1 = Clock::now();
        state.SetIterationTime(ms(t0, t1) / 1000.0);

        // The splash's time, then the menu: not part of the timed start.
        rr::World& w = game->world();
        // Each frame finished, as a window's swap would: otherwise the driver
        // queues the splash's frames and draws them all at the menu's.
        while (w.time().time < 9.0f) {
            w.frame(1.0f / 60.0f);
            rr::glFinish();
        }
        const auto m0 = Clock::now();
        int waited = 0;
        for (; waited < 120 && !w.isSceneLoaded("MainMenu"); ++waited) w.frame(1.0f / 60.0f);
        if (waited == 120) state.SkipWithError("the main menu did not load after the splash");
        w.frame(1.0f / 60.0f);  // the menu's first frame
        rr::glFinish();
        menuTotal += ms(m0, Clock::now());
        ++menus;
        game.reset();
    }
    fs::remove_all(dir);
    state.counters["menu_ms"] = menus ? menuTotal / menus : 0.0;
}
BENCHMARK(BM_StartToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
