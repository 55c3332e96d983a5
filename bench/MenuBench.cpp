// One drawn frame of the menu with the garage set: the real "MainMenu" scene
// (the garage floor, walls, lamps and lights, the display car on show, the
// menu camera orbiting it and the main menu panel over it), drawn at 1280 x
// 720 on the offscreen driver at graphics step 3, as the player sees it after
// the menu's start. Then the same with the garage open (the camera at the
// garage view, the garage panel up). CPU time includes the rasterizer's
// threads; run it unpinned.

#include <benchmark/benchmark.h>

#include <fmt/format.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/Game.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "game/menu/MainMenuManager.h"
#include "game/startup/StoreKeys.h"

namespace rr {
namespace {

namespace fs = std::filesystem;

std::string g_executable;

class Menu {
public:
    explicit Menu(bool garage)
        : store_(fs::temp_directory_path() / fmt::format("rr-menu-bench-{}.db", ::getpid())) {
        fs::remove(store_);
        GameOptions o;
        o.headless = true;
        o.content = RR_BENCH_CONTENT_DIR;
        o.store = store_;
        o.scene = "MainMenu";
        o.deviceFlags.screen = ScreenSize{1280, 720};
        game_ = std::make_unique<Game>(o, g_executable);
        game_->store().setInt(keys::kGraphicQuality, 3);
        game_->store().setInt(keys::kSoundSetting, 0);
        game_->store().setInt(keys::kMusicSetting, 0);
        game_->start();
        game_->runFrames(150);  // past the loading picture
        if (garage) {
            World& w = game_->world();
            MainMenuManager& m = *w.find("Menu")->getComponent<MainMenuManager>();
            if (SceneObject* p = m.mainMenuPanel.get()) p->setActive(false);
            if (SceneObject* p = m.garagePanel.get()) p->setActive(true);
            m.CamRotationAndSmoothFollow(0);
            m.OpenGarage();
            game_->runFrames(300);
        }
        game_->startRendering(false);
        game_->runFrames(10);
    }
    ~Menu() {
        game_.reset();
        std::error_code ec;
        fs::remove(store_, ec);
    }
    void frame() { game_->runFrames(1); }

private:
    fs::path store_;
    std::unique_ptr<Game> game_;
};

void BM_MenuFrame(benchmark::State& state) {
    Menu menu(state.range(0) != 0);
    for (auto _ : state) menu.frame();
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MenuFrame)
    ->ArgName("garage")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace rr

int main(int argc, char** argv) {
    rr::g_executable = argv[0];
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
