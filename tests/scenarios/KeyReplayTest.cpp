// A level run begun on the keys is kept and replayed as it was driven: the
// run keeps, beside each control's reading, whether a key pressed it, so the
// replayed car eases the keys in as the live one did.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "ScenarioFixture.h"

#include "game/replay/RunFile.h"
#include "game/replay/RunRecorder.h"

namespace rr {
namespace {

using nlohmann::json;

class scenarioKeyReplay : public test::ScenarioFixture {};

// Level 1 with the fly-over skipped by its button, the driving controls up.
const std::string kOnTheKeys = R"([
        {"do": "setStore", "values": {"Mode": 1, "CurrentLevel": 1, "currentvehicle": 0,
            "DrivingLockLevels": 1, "ControlSettings": 1, "AutoGear": 0, "SoundSetting": 0,
            "MusicSetting": 0, "GraphicQuality": 2, "TotalPoints": 1000}},
        {"do": "loadScene", "scene": "GameScene"},
        {"do": "waitUntil", "active": "Canvas/SkipTutBtn", "timeout": 15},
        {"do": "tap", "target": "Canvas/SkipTutBtn"},
        {"do": "waitUntil", "active": "Canvas/Controls", "timeout": 15},)";

// The autopilot drives on to the finish, then the run just kept is replayed.
const std::string kFinishAndReplay = R"(
        {"do": "autopilot", "on": true},
        {"do": "waitUntil", "field": "GameplayManager#GameplayManager.missionCompleted",
         "equals": true, "timeout": 240},
        {"do": "replay", "last": true}])";

TEST_F(scenarioKeyReplay, ARunBegunOnTheKeysReplaysToTheSameEnd) {
    // Level 1: the fly-over skipped by its button, then the keys pull away,
    // brake, nudge the steering, and the autopilot drives on to the finish.
    const json report = play(kOnTheKeys + R"(
        {"do": "keyDown", "key": "Up"},
        {"do": "advance", "seconds": 1.5},
        {"do": "keyUp", "key": "Up"},
        {"do": "keyDown", "key": "Down"},
        {"do": "advance", "seconds": 0.4},
        {"do": "keyUp", "key": "Down"},
        {"do": "keyDown", "key": "Left"},
        {"do": "advance", "seconds": 0.2},
        {"do": "keyUp", "key": "Left"},)" + kFinishAndReplay);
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

// Escape pauses and resumes between the bursts, as a player stops to look:
// the resume comes between frames and the next frame runs at full speed, so
// the replay must make it before that frame reads its clock, or every press
// after it lands a physics step late.
TEST_F(scenarioKeyReplay, PausesBetweenTheKeysReplayInStep) {
    const json report = play(kOnTheKeys + R"(
        {"do": "key", "key": "Escape"},
        {"do": "advance", "seconds": 0.5},
        {"do": "key", "key": "Escape"},
        {"do": "keyDown", "key": "Up"},
        {"do": "advance", "seconds": 1.0},
        {"do": "keyUp", "key": "Up"},
        {"do": "key", "key": "Escape"},
        {"do": "advance", "seconds": 0.3},
        {"do": "keyDown", "key": "Up"},
        {"do": "advance", "seconds": 0.1},
        {"do": "key", "key": "Escape"},
        {"do": "advance", "seconds": 0.5},
        {"do": "keyUp", "key": "Up"},
        {"do": "key", "key": "Escape"},
        {"do": "advance", "seconds": 0.3},
        {"do": "key", "key": "Escape"},
        {"do": "keyDown", "key": "Down"},
        {"do": "advance", "seconds": 0.4},
        {"do": "keyUp", "key": "Down"},)" + kFinishAndReplay);
    ASSERT_TRUE(report["completed"].get<bool>()) << report["error"];
    const RunRecord* run = game().recorder()->lastRun();
    ASSERT_NE(run, nullptr);
    int between = 0;
    for (const RunRecord::Tap& t : run->taps) between += t.betweenFrames ? 1 : 0;
    EXPECT_GE(between, 6) << "the pauses and resumes came between frames";
    // Up held down while paused drives once the game resumes, as the first
    // burst does: two presses of the gas by hand, one of the brake.
    std::map<uint16_t, int> presses;
    for (const RunRecord::Change& c : run->changes)
        if (c.pressed && c.byHand) ++presses[c.control];
    std::vector<int> counts;
    for (const auto& [control, n] : presses) counts.push_back(n);
    EXPECT_EQ(counts, (std::vector<int>{2, 1})) << "gas and brake presses by hand";
    const json& replay = report["inspected"]["replay"];
    EXPECT_TRUE(replay["same"].get<bool>()) << replay.dump();
    EXPECT_EQ(replay["finishSeconds"].get<double>(), run->outcome.finishSeconds);
}

}  // namespace
}  // namespace rr
