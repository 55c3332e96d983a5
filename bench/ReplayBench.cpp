// What recording a run costs, and how large a kept run is.
//
// BM_DrivingFrame/recorded:0|1 time one headless frame of a driving level
// (graphics step 5, every traffic group on, the autopilot at the wheel) in a
// game that records the run and in one that does not. BM_RecorderFrame
// times the recorder's own work for one frame on that same running level
// (a frame's begin, four ticks, its end), which the frame figures bracket.
// BM_TwoMinuteRun drives level 17 (the longest, some two minutes) to the
// finish and reports the kept run's size.
//
//   replay_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/Game.h"
#include "app/ScriptRunner.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "game/replay/RunFile.h"
#include "game/replay/RunRecorder.h"

namespace {

namespace fs = std::filesystem;
using namespace rr;

struct Level {
    fs::path folder;
    std::unique_ptr<Game> game;

    Level(int level, bool recorded, const std::string& name) {
        Log::get().setEchoLevel(LogLevel::Warning);
        folder = fs::temp_directory_path() / fmt::format("rr_replay_bench_{}_{}", ::getpid(), name);
        fs::remove_all(folder);
        fs::create_directories(folder);
        GameOptions o;
        o.headless = true;
        o.content = RR_BENCH_CONTENT_DIR;
        o.store = folder / "store.db";
        if (!recorded) o.replay = "(not recorded)";  // a replay's game records nothing
        game = std::make_unique<Game>(o, "");
        const std::string steps = fmt::format(R"({{"steps": [
            {{"do": "setStore", "values": {{"Mode": 1, "CurrentLevel": {0}, "currentvehicle": 0,
                "DrivingLockLevels": {0}, "ControlSettings": 1, "AutoGear": 0, "SoundSetting": 0,
                "MusicSetting": 0, "GraphicQuality": 5}}}},
            {{"do": "loadScene", "scene": "GameScene"}},
            {{"do": "advance", "frames": 1}},
            {{"do": "autopilot", "on": true}},
            {{"do": "advance", "seconds": 4}}]}})",
                                              level);
        runScript(*game, nlohmann::json::parse(steps), "replay_bench");
    }
    ~Level() {
        game.reset();
        fs::remove_all(folder);
    }
};

void BM_DrivingFrame(benchmark::State& state) {
    const bool recorded = state.range(0) != 0;
    Level level(5, recorded, recorded ? "rec" : "plain");
    World& world = level.game->world();
    for (auto _ : state) world.frame(Game::kHeadlessStep);
    state.SetLabel(recorded ? "recorded" : "not recorded");
}
BENCHMARK(BM_DrivingFrame)->ArgName("recorded")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)
    ->Iterations(1200);

void BM_RecorderFrame(benchmark::State& state) {
    Level level(5, true, "hooks");
    World& world = level.game->world();
    RunRecorder* recorder = level.game->recorder();
    for (auto _ : state) {
        recorder->frameBegin(world);
        for (int i = 0; i < 3; ++i) recorder->fixedStepBegin(world);
        recorder->updateBegin(world);
        recorder->frameEnd(world);
    }
}
BENCHMARK(BM_RecorderFrame)->Unit(benchmark::kMicrosecond)->Iterations(20000);

void BM_TwoMinuteRun(benchmark::State& state) {
    for (auto _ : state) {
        Level level(17, true, "long");
        World& world = level.game->world();
        RunRecorder* recorder = level.game->recorder();
        for (int i = 0; i < 60 * 240 && !recorder->lastRun(); ++i) world.frame(Game::kHeadlessStep);
        if (!recorder->lastRun()) {
            state.SkipWithError("level 17 did not end within 4 minutes");
            return;
        }
        const RunRecord& run = *recorder->lastRun();
        state.counters["seconds"] = run.outcome.finishSeconds;
        state.counters["bytes"] = static_cast<double>(encodeRun(run).size());
        state.counters["bytesPerMinute"] =
            static_cast<double>(encodeRun(run).size()) * 60.0 / run.outcome.finishSeconds;
    }
}
BENCHMARK(BM_TwoMinuteRun)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
