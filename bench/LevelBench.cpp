// One frame of a driving level, headless, with the whole game running: the
// driving scene with the city, its traffic loops and signalled junctions, a
// level scene on top, every traffic group on (graphics step 5), and the
// player's car driven by the autopilot, so the rule detection, the traffic
// sensors, the signals, the road blocks, the physics and the car all work as
// in play. Nothing is drawn.
//
// Timed: World::frame at the headless step (1/60 s; physics at its fixed
// 0.02 s), one frame at a time, after a warm-up in which the car has moved
// off. Reported per frame: the median and the 90th percentile of wall and
// thread CPU time, and what the frame had to do (objects, components,
// moving traffic, bodies, triggers).
//
//   level_bench [--level=N] [--warmup=SECONDS] [--frames=N] [benchmark flags]
//   RR_BENCH_LEVEL=N level_bench
//
// Without a level, the busiest one is taken: the most traffic groups in its
// LevelScript, then the most zones.

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <unistd.h>

#include "app/Game.h"
#include "app/steps/AutopilotSteps.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/ContentLibrary.h"
#include "engine/vehicle/CarController.h"
#include "game/driving/Autopilot.h"
#include "game/driving/GameplayManager.h"
#include "game/startup/StoreKeys.h"
#include "game/world/CityPrefebs.h"
#include "game/world/TrafficController.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace rr;

constexpr const char* kDrivingScene = "GameScene";
constexpr int kGraphicsStepAllTraffic = 5;

struct BenchOptions {
    std::optional<int> level;  // unset: the busiest
    double warmupSeconds = 3.0;
    int frames = 1200;  // 20 s of game time
    std::string executable;
};
BenchOptions g_options;

// ---- choosing the level ----

struct LevelFacts {
    int number = 0;
    std::string scene;
    int trafficGroups = 0;  // non-empty traffic lists of its LevelScript
    int zones = 0;          // objects tagged as rule, finish, message or road-end zones
    std::string error;      // why its scene could not be surveyed
};

// A root of a scene file as it is built: a prefab instance is its prefab's top object.
json builtRoot(ContentLibrary& library, const json& root) {
    if (!root.contains("prefab")) return root;
    const json& prefab = library.prefabDocument(root["prefab"].get<std::string>());
    return prefab.value("objects", json::array()).at(0);
}

json readJson(const fs::path& file) {
    std::ifstream in(file);
    if (!in) throw std::runtime_error(file.string() + ": cannot be read");
    try {
        return json::parse(in);
    } catch (const json::exception& e) {
        throw std::runtime_error(file.string() + ": " + e.what());
    }
}

void surveyObject(const json& o, LevelFacts& facts) {
    if (!o.is_object()) return;
    static const std::vector<std::string> zoneTags = {"sign", "park", "msgs", "roadEnd"};
    if (auto tag = o.find("tag");
        tag != o.end() && tag->is_string() &&
        std::find(zoneTags.begin(), zoneTags.end(), tag->get<std::string>()) != zoneTags.end())
        ++facts.zones;
    if (auto comps = o.find("components"); comps != o.end() && comps->is_array()) {
        for (const json& c : *comps) {
            if (!c.is_object() || c.value("type", "") != "LevelScript") continue;
            const json fields = c.value("fields", json::object());
            for (const char* group : {"traffic1n2GB", "traffic3GB", "traffic6PlusGB"})
                if (auto g = fields.find(group); g != fields.end() && g->is_array() && !g->empty())
                    ++facts.trafficGroups;
        }
    }
    if (auto children = o.find("children"); children != o.end() && children->is_array())
        for (const json& c : *children) surveyObject(c, facts);
}

// The driving levels the driving scene describes: its root "Levels" holds
// "Level<n>" descriptors naming their scenes.
std::vector<LevelFacts> surveyLevels(const fs::path& content) {
    // Scenes and prefabs from the content folder, else the cooked one
    // (generated levels live there).
    ContentLibrary library(content);
    const fs::path drivingFile = library.scenePath(kDrivingScene);
    const json doc = readJson(drivingFile);
    std::vector<LevelFacts> out;
    for (const json& written : doc.value("objects", json::array())) {
        if (written.value("name", "") != "Levels") continue;
        const json root = builtRoot(library, written);
        for (const json& d : root.value("children", json::array())) {
            const std::string name = d.value("name", "");
            if (name.rfind("Level", 0) != 0) continue;
            LevelFacts facts;
            try {
                facts.number = std::stoi(name.substr(5));
            } catch (const std::exception&) {
                continue;
            }
            if (facts.number < 1) continue;  // Level0 is a placeholder
            for (const json& c : d.value("components", json::array()))
                if (c.value("type", "") == "LevelDataScript")
                    facts.scene = c.value("fields", json::object()).value("SceneName", "");
            if (facts.scene.empty()) continue;
            // A level whose scene cannot be read yet is left out of the
            // choice; asked for by number, it stops the bench with why.
            try {
                const json level = readJson(library.scenePath(facts.scene));
                for (const json& o : level.value("objects", json::array())) surveyObject(o, facts);
            } catch (const std::exception& e) {
                facts.error = e.what();
            }
            out.push_back(facts);
        }
    }
    if (out.empty())
        throw std::runtime_error(drivingFile.string() +
                                 ": no level descriptors (Levels/Level<n> with a SceneName)");
    std::sort(out.begin(), out.end(),
              [](const LevelFacts& a, const LevelFacts& b) { return a.number < b.number; });
    return out;
}

const LevelFacts& chooseLevel(const std::vector<LevelFacts>& levels, std::optional<int> wanted) {
    if (wanted) {
        for (const LevelFacts& l : levels) {
            if (l.number != *wanted) continue;
            if (!l.error.empty())
                throw std::runtime_error(fmt::format("level {}: {}", l.number, l.error));
            return l;
        }
        std::string have;
        for (const LevelFacts& l : levels)
            have += (have.empty() ? "" : ", ") + std::to_string(l.number);
        throw std::runtime_error(fmt::format(
            "level {}: the driving scene has no such level (levels: {})", *wanted, have));
    }
    const LevelFacts* best = nullptr;
    for (const LevelFacts& l : levels) {
        if (!l.error.empty()) {
            std::cerr << fmt::format("level_bench: level {} left out: {}\n", l.number, l.error);
            continue;
        }
        if (!best || l.trafficGroups > best->trafficGroups ||
            (l.trafficGroups == best->trafficGroups && l.zones > best->zones))
            best = &l;
    }
    if (!best) throw std::runtime_error("no level's scene could be read (each is named above)");
    return *best;
}

// ---- what a frame has to do ----

struct FrameLoad {
    double objects = 0, activeObjects = 0, activeComponents = 0;
    double trafficCars = 0, trafficMoving = 0;
    double bodies = 0, colliders = 0, activeTriggers = 0;
    double carKmh = 0;  // the player's car
    int samples = 0;
};

void countLoad(World& world, FrameLoad& load) {
    double active = 0, components = 0, triggers = 0, cars = 0, moving = 0;
    world.forEachObject(
        [&](SceneObject& o) {
            ++active;
            for (const auto& c : o.components()) {
                if (!c->isActiveAndEnabled()) continue;
                ++components;
                if (auto* col = dynamic_cast<Collider*>(c.get()); col && col->isTrigger) ++triggers;
                if (auto* t = dynamic_cast<TrafficController*>(c.get())) {
                    ++cars;
                    if (t->currentSpeed > 0.05f) ++moving;
                }
            }
        },
        false);
    load.objects += static_cast<double>(world.objectCount());
    load.activeObjects += active;
    load.activeComponents += components;
    load.activeTriggers += triggers;
    load.trafficCars += cars;
    load.trafficMoving += moving;
    if (auto* gm = world.findObjectOfType<GameplayManager>())
        if (SceneObject* car = gm->currentVehicle.get())
            if (auto* controller = car->getComponent<CarController>())
                load.carKmh += controller->speedKmh();
    if (PhysicsWorld* physics = PhysicsWorld::of(world)) {
        load.bodies += static_cast<double>(physics->bodyCount());
        load.colliders += static_cast<double>(physics->colliderCount());
    }
    ++load.samples;
}

// ---- the level, set up as the menu would leave it ----

class DrivingLevel {
public:
    explicit DrivingLevel(const LevelFacts& level)
        : store_(fs::temp_directory_path() / fmt::format("rr-level-bench-{}.db", ::getpid())) {
        fs::remove(store_);
        GameOptions o;
        o.headless = true;
        o.content = RR_BENCH_CONTENT_DIR;
        o.store = store_;
        o.scene = kDrivingScene;
        game_ = std::make_unique<Game>(o, g_options.executable);
        Store& s = game_->store();
        s.setInt(keys::kMode, 1);
        s.setInt(keys::kCurrentLevel, level.number);
        s.setInt(keys::kCurrentVehicle, 0);
        s.setInt(keys::kDrivingLockLevels, level.number);
        s.setInt(keys::kControlSettings, 1);
        s.setInt(keys::kAutoGear, 0);
        s.setInt(keys::kSoundSetting, 1);
        s.setInt(keys::kMusicSetting, 1);
        s.setInt(keys::kGraphicQuality, kGraphicsStepAllTraffic);
        game_->start();
        World& w = game_->world();
        if (!w.findObjectOfType<CityPrefebs>(true))
            throw std::runtime_error(fmt::format("{} holds no city", kDrivingScene));
        pilot_ = &attachAutopilot(w);
        pilot_->on = true;
    }
    ~DrivingLevel() {
        game_.reset();
        std::error_code ec;
        fs::remove(store_, ec);
    }

    World& world() { return game_->world(); }
    PhysicsWorld* physics() { return PhysicsWorld::of(game_->world()); }
    Autopilot& pilot() { return *pilot_; }
    bool levelLoaded(const std::string& scene) const { return game_->world().isSceneLoaded(scene); }

private:
    fs::path store_;
    std::unique_ptr<Game> game_;
    Autopilot* pilot_ = nullptr;
};

double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The q-quantile (0..1) by nearest rank; sorts `v`.
double quantile(std::vector<double>& v, double q) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const size_t rank = static_cast<size_t>(q * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(rank, v.size() - 1)];
}

bool drivingState(const std::string& s) {
    return s == "driving" || s == "stopped";
}

void BM_DrivingLevelFrame(benchmark::State& state, LevelFacts level) {
    DrivingLevel game(level);
    World& w = game.world();
    constexpr float kStep = Game::kHeadlessStep;

    // Warm-up: the level loads and starts, the car moves off.
    const int warmup = static_cast<int>(g_options.warmupSeconds / kStep + 0.5);
    w.frames(warmup, kStep);
    for (int i = 0; i < static_cast<int>(10.0 / kStep) && !drivingState(game.pilot().state); ++i)
        w.frame(kStep);
    if (!game.levelLoaded(level.scene)) {
        state.SkipWithError(
            fmt::format("level {}: its scene '{}' did not load", level.number, level.scene)
                .c_str());
        return;
    }
    const std::string startState = game.pilot().state;

    std::vector<double> wall, cpu;
    wall.reserve(static_cast<size_t>(g_options.frames));
    cpu.reserve(static_cast<size_t>(g_options.frames));
    FrameLoad load;
    countLoad(w, load);
    PhysicsWorld* physics = game.physics();
    const int64_t stepsBefore = physics ? physics->stepCount() : 0;
    int drivingFrames = 0;
    int frame = 0;
    for (auto _ : state) {
        const double c0 = threadCpuSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        w.frame(kStep);
        const auto t1 = std::chrono::steady_clock::now();
        const double c1 = threadCpuSeconds();
        const double seconds = std::chrono::duration<double>(t1 - t0).count();
        state.SetIterationTime(seconds);
        wall.push_back(seconds * 1e3);
        cpu.push_back((c1 - c0) * 1e3);
        if (drivingState(game.pilot().state)) ++drivingFrames;
        // Counting walks every object: once a game second, so it hardly
        // touches the caches the timed frames use.
        if (++frame % 60 == 0) countLoad(w, load);
    }
    const int64_t steps = (physics ? physics->stepCount() : 0) - stepsBefore;
    const double frames = static_cast<double>(wall.size());

    state.counters["level"] = level.number;
    state.counters["p50_ms"] = quantile(wall, 0.5);
    state.counters["p90_ms"] = quantile(wall, 0.9);
    state.counters["max_ms"] = wall.empty() ? 0.0 : wall.back();
    state.counters["cpu_p50_ms"] = quantile(cpu, 0.5);
    state.counters["cpu_p90_ms"] = quantile(cpu, 0.9);
    state.counters["steps/frame"] = frames > 0 ? static_cast<double>(steps) / frames : 0.0;
    state.counters["driving"] = frames > 0 ? drivingFrames / frames : 0.0;
    const double n = std::max(1, load.samples);
    state.counters["objects"] = load.objects / n;
    state.counters["active_objects"] = load.activeObjects / n;
    state.counters["active_components"] = load.activeComponents / n;
    state.counters["traffic_cars"] = load.trafficCars / n;
    state.counters["traffic_moving"] = load.trafficMoving / n;
    state.counters["bodies"] = load.bodies / n;
    state.counters["colliders"] = load.colliders / n;
    state.counters["triggers"] = load.activeTriggers / n;
    state.counters["car_kmh"] = load.carKmh / n;
    state.counters["rule_results"] = static_cast<double>(game.pilot().results.size());
    state.SetLabel(fmt::format("level {} ({}), autopilot {} -> {}", level.number, level.scene,
                               startState, game.pilot().state));
}

// ---- flags ----

[[noreturn]] void usage(const std::string& message) {
    throw std::invalid_argument(message);
}

int parseInt(const std::string& text, const std::string& what, int least, int most) {
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno == ERANGE || v < least || v > most)
        usage(fmt::format("{}: '{}' is not a whole number from {} to {}", what, text, least, most));
    return static_cast<int>(v);
}

double parseSeconds(const std::string& text, const std::string& what) {
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !(v >= 0.0 && v <= 600.0))
        usage(fmt::format("{}: '{}' is not a number of seconds from 0 to 600", what, text));
    return v;
}

// Takes this bench's own flags out of argv; Google Benchmark gets the rest.
void parseOwnFlags(int& argc, char** argv) {
    if (const char* env = std::getenv("RR_BENCH_LEVEL"); env && *env)
        g_options.level = parseInt(env, "RR_BENCH_LEVEL", 1, 999);
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](std::string_view flag) -> std::optional<std::string> {
            const std::string prefix = std::string(flag) + "=";
            if (a.rfind(prefix, 0) == 0) return a.substr(prefix.size());
            return std::nullopt;
        };
        if (auto v = value("--level"))
            g_options.level = parseInt(*v, "--level", 1, 999);
        else if (auto v = value("--warmup"))
            g_options.warmupSeconds = parseSeconds(*v, "--warmup");
        else if (auto v = value("--frames"))
            g_options.frames = parseInt(*v, "--frames", 1, 1'000'000);
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
}

}  // namespace

int main(int argc, char** argv) {
    g_options.executable = argv[0];
    LevelFacts level;
    try {
        parseOwnFlags(argc, argv);
        const std::vector<LevelFacts> levels = surveyLevels(RR_BENCH_CONTENT_DIR);
        level = chooseLevel(levels, g_options.level);
        std::cerr << fmt::format(
            "level_bench: level {} ({}): {} traffic groups, {} zones in its scene{}; warm-up {} s, "
            "{} frames\n",
            level.number, level.scene, level.trafficGroups, level.zones,
            g_options.level ? "" : " (the busiest)", g_options.warmupSeconds, g_options.frames);
    } catch (const std::exception& e) {
        std::cerr << "level_bench: " << e.what() << "\n";
        return 2;
    }
    Log::get().setEchoLevel(LogLevel::Error);  // the log is kept; echoing it is not timed work

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    benchmark::RegisterBenchmark("BM_DrivingLevelFrame", BM_DrivingLevelFrame, level)
        ->UseManualTime()
        ->Iterations(g_options.frames)
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
