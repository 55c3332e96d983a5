// A level run begun on the keys is kept and replayed as it was driven: the
// run keeps, beside each control's reading, whether a key pressed it, so the
// replayed car eases the keys in as the live one did.

#include <gtest/gtest.h>

#include "ScenarioFixture.h"

#include "game/replay/RunFile.h"
#include "game/replay/RunRecorder.h"

namespace rr {
namespace {

using nlohmann::json;

class scenarioKeyReplay : public test::ScenarioFixture {};

TEST_F(scenarioKeyReplay, ARunBegunOnTheKeysReplaysToTheSameEnd) {
    // Level 1: the fly-over skipped by its button, then the keys pull away,
    // brake, nudge the steering, and the autopilot drives on to the finish.
    const json report = play(R"([
        {"do": "setStore", "values": {"Mode": 1, "CurrentLevel": 1, "currentvehicle": 0,
            "DrivingLockLevels": 1, "ControlSettings": 1, "AutoGear": 0, "SoundSetting": 0,
            "MusicSetting": 0, "GraphicQuality": 2, "TotalPoints": 1000}},
        {"do": "loadScene", "scene": "GameScene"},
        {"do": "waitUntil", "active": "Canvas/SkipTutBtn", "timeout": 15},
        {"do": "tap", "target": "Canvas/SkipTutBtn"},
        {"do": "waitUntil", "active": "Canvas/Controls", "timeout": 15},
        {"do": "keyDown", "key": "Up"},
        {"do": "advance", "seconds": 1.5},
        {"do": "keyUp", "key": "Up"},
        {"do": "keyDown", "key": "Down"},
        {"do": "advance", "seconds": 0.4},
        {"do": "keyUp", "key": "Down"},
        {"do": "keyDown", "key": "Left"},
        {"do": "advance", "seconds": 0.2},
        {"do": "keyUp", "key": "Left"},
        {"do": "autopilot", "on": true},
        {"do": "waitUntil", "field": "GameplayManager#GameplayManager.missionCompleted",
         "equals": true, "timeout": 240},
        {"do": "replay", "last": true}])");
    ASSERT_TRUE(report["completed"].get<bool>()) << report["error"];
    const RunRecord* run = game().recorder()->lastRun();
    ASSERT_NE(run, nullptr);
    bool keyed = false;
    for (const RunRecord::Change& c : run->changes) keyed = keyed || c.byHand;
    EXPECT_TRUE(keyed) << "the keys' presses are kept as by hand";
    const json& replay = report["inspected"]["replay"];
    EXPECT_TRUE(replay["same"].get<bool>()) << replay.dump();
    EXPECT_TRUE(replay["completed"].get<bool>());
    EXPECT_EQ(replay["finishSeconds"].get<double>(), run->outcome.finishSeconds);
}

}  // namespace
}  // namespace rr
