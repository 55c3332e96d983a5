// One frame of a parking level, headless, with the whole game running: the
// parking scene, a level scene on top (a cooked level, or the hand-made
// TestYard with its gate, barrier and cones), the props on their timers and
// the player's car driven at a steady part throttle through its own gas
// control. Nothing is drawn.
//
// Timed: World::frame at the headless step (1/60 s; physics at its fixed
// 0.02 s), one frame at a time, after a warm-up past the hand-over. Reported
// per frame: the median and the 90th percentile of wall and thread CPU time.
// The game runs on one thread; pin it to one core with taskset to measure
// "on one core".
//
//   taskset -c 3 parking_bench [--level=N] [--frames=N] [benchmark flags]
//
// Without --level the hand-made TestYard is played.
//
// BM_ParkingDrawnFrame: the same scene drawn, as a player sees it from the
// follow camera behind the standing car at its spawn: 1280 x 720 on the
// offscreen driver, graphics step 3 (RR_BENCH_STEP=N for another), level 13
// unless --level says, each frame finished (glFinish) before the next. CPU
// time includes the rasterizer threads; run it unpinned. RR_BENCH_SHOTS=<folder>
// keeps the last frame as a picture.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <unistd.h>

#include "app/Game.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/input/PressControl.h"
#include "engine/render/gl/Gl.h"
#include "engine/render/gl/GlRenderer.h"
#include "engine/platform/Store.h"
#include "game/driving/LevelDataScript.h"
#include "game/parking/ParkingManager.h"
#include "game/startup/StoreKeys.h"

namespace {

namespace fs = std::filesystem;
using namespace rr;

int g_level = 0;  // 0: the hand-made TestYard
int g_frames = 1200;
std::string g_executable;

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double quantile(std::vector<double> v, double q) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(q * static_cast<double>(v.size() - 1))];
}

// A headless game on a saved game of its own in `dir`.
GameOptions benchOptions(const fs::path& dir) {
    GameOptions o;
    o.headless = true;
    o.content = RR_BENCH_CONTENT_DIR;
    o.store = dir / "store.db";
    return o;
}

// The parking mode on `level`, the pedals with the arrows, semi-automatic.
void chooseParkingLevel(Store& s, int level) {
    s.setInt(keys::kMode, 2);
    s.setInt(keys::kCurrentParkingLevel, level);
    s.setInt(keys::kControlSettings, 1);
    s.setInt(keys::kAutoGear, 0);
}

void BM_ParkingLevelFrame(benchmark::State& state) {
    const fs::path dir = fs::temp_directory_path() / fmt::format("rr_parking_bench_{}", getpid());
    fs::remove_all(dir);
    Game game(benchOptions(dir), g_executable);
    Store& s = game.store();
    chooseParkingLevel(s, g_level > 0 ? g_level : 1);
    World& world = game.world();
    world.loadSceneNow("ParkingScene");
    auto* pm = world.findObjectOfType<ParkingManager>();
    if (!pm) {
        state.SkipWithError("no ParkingManager in ParkingScene");
        return;
    }
    if (g_level == 0) {
        SceneObject* yard = world.find("DevLevels/TestYard", true);
        SceneObject* first = world.find("ParkingLevels/Level0", true);
        pm->mode2Levels = {Ref<LevelDataScript>(first->getComponent<LevelDataScript>()),
                           Ref<LevelDataScript>(yard->getComponent<LevelDataScript>())};
    }
    game.runFrames(3);
    pm->skipTut();
    PressControl* gas = world.find("Canvas/Controls/Gas", true)->getComponent<PressControl>();
    gas->hold(0.25f);
    game.runFrames(60);

    std::vector<double> wall, cpu;
    for (auto _ : state) {
        for (int i = 0; i < g_frames; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            const double c0 = threadCpuMs();
            world.frame(Game::kHeadlessStep);
            cpu.push_back(threadCpuMs() - c0);
            wall.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                    .count());
        }
        double total = 0;
        for (double w : wall) total += w;
        state.SetIterationTime(total / 1e3);
    }
    state.counters["level"] = g_level;
    state.counters["frames"] = static_cast<double>(wall.size());
    state.counters["p50_ms"] = quantile(wall, 0.5);
    state.counters["p90_ms"] = quantile(wall, 0.9);
    state.counters["cpu_p50_ms"] = quantile(cpu, 0.5);
    state.counters["cpu_p90_ms"] = quantile(cpu, 0.9);
    state.counters["objects"] = static_cast<double>(world.objectCount());
    state.SetLabel(g_level == 0 ? "TestYard" : fmt::format("parking level {}", g_level));
    fs::remove_all(dir);
}

// A parking level drawn from its spawn: the whole game with the renderer on.
void BM_ParkingDrawnFrame(benchmark::State& state) {
    const int level = g_level > 0 ? g_level : 13;
    const char* stepText = std::getenv("RR_BENCH_STEP");
    const int step = stepText ? std::clamp(std::atoi(stepText), 1, 5) : 3;
    const fs::path dir = fs::temp_directory_path() / fmt::format("rr_parking_draw_{}", getpid());
    fs::remove_all(dir);
    {
        GameOptions o = benchOptions(dir);
        o.deviceFlags.screen = ScreenSize{1280, 720};
        o.scene = "ParkingScene";
        Game game(o, g_executable);
        Store& s = game.store();
        chooseParkingLevel(s, level);
        s.setInt(keys::kGraphicQuality, step);
        s.setInt(keys::kSoundSetting, 0);
        s.setInt(keys::kMusicSetting, 0);
        game.start();  // the stored graphics step taken, as a run of the game does
        World& world = game.world();
        auto* pm = world.findObjectOfType<ParkingManager>();
        if (!pm) {
            state.SkipWithError("no ParkingManager in ParkingScene");
            return;
        }
        game.runFrames(3);
        pm->skipTut();
        game.runFrames(120);  // the camera settles behind the car, the loading panel goes
        GlRenderer* renderer = nullptr;
        try {
            renderer = &game.startRendering(false);
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return;
        }
        game.runFrames(30);  // every shader the frame needs is built
        glFinish();
        std::vector<double> wall;
        const double mainStart = threadCpuMs();
        for (auto _ : state) {
            const auto t0 = std::chrono::steady_clock::now();
            game.runFrames(1);
            glFinish();
            wall.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                    .count());
        }
        const double mainMs = threadCpuMs() - mainStart;
        if (const char* shots = std::getenv("RR_BENCH_SHOTS"))
            renderer->capture(fs::path(shots) / fmt::format("parking-level{}-step{}.png", level, step));
        const RenderStats& r = renderer->stats();
        state.counters["level"] = level;
        state.counters["step"] = step;
        state.counters["p50_ms"] = quantile(wall, 0.5);
        state.counters["p95_ms"] = quantile(wall, 0.95);
        state.counters["max_ms"] = wall.empty() ? 0.0 : *std::max_element(wall.begin(), wall.end());
        // The calling thread's share: game, driver and triangle set-up before the
        // rasterizer threads take over.
        state.counters["main_ms"] =
            mainMs / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
        state.counters["visible"] = r.visible;
        state.counters["casters"] = r.shadowCasters;
        state.counters["draws"] = r.drawCalls;
        state.counters["ui_draws"] = r.uiDrawCalls;
        state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate);
        state.SetLabel(fmt::format("parking level {}, step {}", level, step));
    }
    fs::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
    g_executable = argv[0];
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a.rfind("--level=", 0) == 0)
            g_level = std::atoi(argv[i] + 8);
        else if (a.rfind("--frames=", 0) == 0)
            g_frames = std::max(1, std::atoi(argv[i] + 9));
        else
            rest.push_back(argv[i]);
    }
    int n = static_cast<int>(rest.size());
    benchmark::RegisterBenchmark("BM_ParkingLevelFrame", BM_ParkingLevelFrame)
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_ParkingDrawnFrame", BM_ParkingDrawnFrame)
        ->UseRealTime()
        ->MeasureProcessCPUTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&n, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
