// Start-up as a player meets it: the real splash and menu scenes, played by
// scripts on chosen devices.

#include <gtest/gtest.h>

#include "ScenarioFixture.h"

#include <filesystem>

#include "app/Game.h"
#include "app/ScriptRunner.h"
#include "engine/audio/AudioSource.h"
#include "game/startup/MusicScript.h"
#include "game/startup/SpecialObjects.h"

namespace rr {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class scenarioStartup : public test::ScenarioFixture {
protected:
    // A game on a device of `memoryMb` with a `w` x `h` screen (a new run on
    // the same saved game when one was running).
    Game& boot(int memoryMb, int w, int h) {
        stop();
        configure = [=](GameOptions& o) {
            DeviceProfile p;
            p.memoryMb = memoryMb;
            p.screen = {w, h};
            o.deviceProfile = p;
        };
        return game();
    }
    size_t playingSources() {
        size_t n = 0;
        for (AudioSource* a : game().world().findObjectsOfType<AudioSource>())
            if (a->isPlaying()) ++n;
        return n;
    }
};

TEST_F(scenarioStartup, FreshInstallOnA6000MbPhone) {
    boot(6000, 1280, 720);
    json report =
        runScript(game(), fs::path(RR_SCENARIO_DATA_DIR) / "scripts/startup_fresh_install.json");
    EXPECT_TRUE(report["completed"].get<bool>());
    // Nothing else was written at the first start but the menu's resting state.
    const json& store = report["snapshots"][0]["store"];
    for (const char* absent : {"currentvehicle", "CurrentLevel", "CurrentParkingLevel",
                               "CurrentSteeringLevel", "vehicle1"})
        EXPECT_FALSE(store.contains(absent)) << absent;
    EXPECT_EQ(store["Mode"], 0);
    EXPECT_EQ(store["GarageCamPos"], 0);
    // The 17 first-run keys, the graphics step, the menu's two and the ad
    // manager's reset of the rewarded-ad result at its wake.
    EXPECT_EQ(store.size(), 21u);
    EXPECT_EQ(store.value("RewardWatch", -1), 0);
}

TEST_F(scenarioStartup, ASecondStartKeepsWhatThePlayerHas) {
    boot(6000, 1280, 720);
    play(R"([{"do": "advance", "frames": 2},
             {"do": "setStore", "values": {"TotalPoints": 0, "GraphicQuality": 5, "Mission4Rate": 2}}])");
    boot(6000, 1280, 720);
    play(R"([{"do": "expect", "store": "TotalPoints", "equals": 0},
             {"do": "expect", "store": "GraphicQuality", "equals": 5},
             {"do": "expect", "store": "Mission4Rate", "equals": 0},
             {"do": "expectDevice", "resolution": [1024, 576], "qualityLevel": 0}])");
}

TEST_F(scenarioStartup, LoadingTheSplashTwiceLeavesOneOfEach) {
    boot(6000, 1920, 1080);
    play(R"([{"do": "waitUntil", "sceneLoaded": "MainMenu", "timeout": 30},
             {"do": "setStore", "values": {"Mission4Rate": 3}},
             {"do": "loadScene", "scene": "Splash"},
             {"do": "advance", "frames": 3},
             {"do": "expect", "store": "Mission4Rate", "equals": 0}])");
    World& w = game().world();
    EXPECT_EQ(w.findObjectsOfType<SpecialObjects>().size(), 1u);
    EXPECT_EQ(w.findObjectsOfType<MusicScript>().size(), 1u);
    EXPECT_EQ(playingSources(), 1u);
    EXPECT_TRUE(SpecialObjects::Instance()->object().scene()->persistent);
}

TEST_F(scenarioStartup, MusicSwitchedOffStaysStoppedAtVolumeZero) {
    // The store is written before the splash starts: a first script run only
    // starts the game, so set the key through the store of a game not yet started.
    {
        auto s = Store::open(dir_ / "store.db");
        s->setInt("MusicSetting", 0);
    }
    boot(3000, 1600, 900);
    play(
        R"([{"do": "expect", "field": "SpecialObjects/BackgroundMusic#AudioSource.isPlaying", "equals": false},
             {"do": "expect", "field": "SpecialObjects/BackgroundMusic#AudioSource.volume", "equals": 0},
             {"do": "expectDevice", "resolution": [1024, 576], "qualityLevel": 1},
             {"do": "expect", "store": "GraphicQuality", "equals": 2}])");
    EXPECT_EQ(playingSources(), 0u);
}

}  // namespace
}  // namespace rr
