// The driving scene and its test level, played as a player would: the real
// GameScene, the level scene loaded on top, the car driven through its rule
// zones by scripts.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ScenarioFixture.h"

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/Game.h"
#include "app/ScriptRunner.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/scene/ContentLibrary.h"
#include "engine/vehicle/CarController.h"
#include "game/driving/GameplayManager.h"
#include "game/driving/LevelDataScript.h"
#include "game/driving/MsgPanelScript.h"
#include "game/driving/PlayerScript.h"
#include "game/driving/WarningPanelScript.h"
#include "tests/support/TestTrack.h"

namespace rr {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ::testing::ElementsAre;

const fs::path kScripts = fs::path(RR_SCENARIO_DATA_DIR) / "scripts";

// Every zone name the rule detection reacts to.
const char* const kZoneKinds[] = {"stop",
                                  "yield",
                                  "dontStopYield",
                                  "checkentryside",
                                  "enter",
                                  "checkexitside",
                                  "dont_enter",
                                  "left_turn",
                                  "right_turn",
                                  "one_way_left",
                                  "one_way_right",
                                  "diversion_sign",
                                  "signal_rule_back",
                                  "signal_rule_front",
                                  "signal_rule_decision",
                                  "current_signal",
                                  "no_parking",
                                  "roundabout_col",
                                  "roundabout_check",
                                  "no_uturn_decision",
                                  "no_uturn_col",
                                  "no_uturn_success",
                                  "yes_uturn_col",
                                  "yes_uturn_check",
                                  "no_horn",
                                  "no_overtaking_col_back",
                                  "no_overtaking_col_front",
                                  "30kmhZone",
                                  "BicycleLane",
                                  "BusLane",
                                  "In0",
                                  "In1",
                                  "In2",
                                  "In3",
                                  "In4"};

// The store a player has who starts level 1 from the menu.
const char* const kLevelOneStore = R"(
    {"do": "setStore", "values": {"Mode": 1, "CurrentLevel": 1, "currentvehicle": 0,
        "DrivingLockLevels": 1, "ControlSettings": 1, "AutoGear": 0, "SoundSetting": 1,
        "MusicSetting": 1, "GraphicQuality": 3, "TotalPoints": 1000}})";

std::vector<std::string> eventNames(const json& report) {
    std::vector<std::string> names;
    for (const json& e : report["analytics"]) names.push_back(e["name"].get<std::string>());
    return names;
}

// Warnings and errors of a run: wiring faults in content (a handler whose
// target is gone, a clip that is not there) show up here.
std::vector<std::string> problems(const json& report) {
    std::vector<std::string> out;
    for (const json& line : report["log"]) {
        const std::string level = line["level"].get<std::string>();
        if (level == "warning" || level == "error") out.push_back(line["text"].get<std::string>());
    }
    return out;
}

class scenarioDriving : public test::ScenarioFixture {};

TEST_F(scenarioDriving, LevelOneIsDrivenByTheRulesToTheCompletePanel) {
    const json report = runScript(game(), kScripts / "driving_level1.json");
    ASSERT_TRUE(report["completed"].get<bool>()) << report["error"];

    EXPECT_THAT(eventNames(report), ElementsAre("drivingMode_1_start", "drivingMode_1_completed"));
    // Belt, stop and the indicated turn each earn their rule's score.
    const json& seen = report["inspected"];
    EXPECT_EQ(seen["scoreAfterBelt"], 10);
    EXPECT_EQ(seen["scoreAfterStop"], 20);
    EXPECT_EQ(seen["scoreAfterTurn"], 30);
    EXPECT_EQ(seen["levelScore"], 30);
    // Paid when the panel opens: level score, the belt's 20, the finishing 100.
    EXPECT_EQ(seen["levelCoins"], "30");
    EXPECT_EQ(seen["seatBeltCoins"], "20");
    EXPECT_EQ(seen["totalCoins"], "1150");
    EXPECT_EQ(report["store"]["TotalPoints"], 1150);
    EXPECT_EQ(report["store"]["DrivingLockLevels"], 2);
    EXPECT_EQ(report["store"]["Mission4Rate"], 1);
    EXPECT_THAT(problems(report), ::testing::IsEmpty());
}

TEST_F(scenarioDriving, ACarelessDriverLosesCoinsButStillFinishes) {
    // No belt; full speed through the stop zone; the level finished from the
    // finish zone's call. Broken rules cost coins, they never fail the level.
    const json report = play(std::string("[") + kLevelOneStore + R"(,
        )" + test::kLoadTestTrack +
                             R"(,
        {"do": "waitUntil", "active": "Canvas/Controls", "timeout": 5},
        {"do": "hold", "target": "Canvas/Controls/Gas"},
        {"do": "waitUntil", "field": "Sedan#PlayerScript.signColliders", "equals": ["Route/In0#BoxCollider"]},
        {"do": "releaseHold", "target": "Canvas/Controls/Gas"},
        {"do": "expect", "field": "Canvas/RuleFollowPanel/Text#Text.text", "equals": "Stop Sign not Followed"},
        {"do": "expect", "active": "Canvas/RuleFollowPanel/Cross"},
        {"do": "expect", "inactive": "Canvas/RuleFollowPanel/Tick"},
        {"do": "expect", "field": "GameplayManager#GameplayManager.gameCurrentScore", "equals": -20},
        {"do": "expect", "field": "Canvas/HUD/LevelInfo/LevelPoints#Text.text", "equals": "-20"},
        {"do": "call", "target": "GameplayManager#GameplayManager.MissionComplete"},
        {"do": "waitUntil", "active": "Canvas/Panels/CompletePanel", "timeout": 3},
        {"do": "advance", "frames": 1},
        {"do": "inspect", "values": {
            "levelCoins": "Canvas/Panels/CompletePanel/LevelCoins/Value#Text.text",
            "seatBeltCoins": "Canvas/Panels/CompletePanel/SeatBeltCoins/Value#Text.text"}}
    ])");
    EXPECT_EQ(report["inspected"]["levelCoins"], "-20");
    EXPECT_EQ(report["inspected"]["seatBeltCoins"], "00");
    EXPECT_EQ(report["store"]["TotalPoints"], 1000 - 20 + 100);
    EXPECT_THAT(problems(report), ::testing::IsEmpty());
}

TEST_F(scenarioDriving, TheDeveloperMenuStartsLevelOne) {
    const json report = play(R"([
        {"do": "loadScene", "scene": "MainMenu"},
        {"do": "advance", "frames": 1},
        {"do": "call", "target": "Menu#DevMenu.StartLevel"},
        {"do": "waitUntil", "sceneLoaded": "levels/Level1", "timeout": 5},
        {"do": "waitUntil", "active": "Canvas/Controls", "timeout": 20},
        {"do": "expect", "store": "Mode", "equals": 1},
        {"do": "expect", "store": "CurrentLevel", "equals": 1},
        {"do": "expect", "field": "Sedan#PlayerScript.gameplay", "equals": "GameplayManager#GameplayManager"}
    ])");
    EXPECT_THAT(report["scenes"], ElementsAre("GameScene", "levels/Level1"));
}

// The pause panel as a player uses it: the choices made there take effect on
// resume, the steering wheel replaces the arrows, and the gear button puts the
// spawned car itself into reverse.
TEST_F(scenarioDriving, PauseChoicesTakeEffectOnResume) {
    play(std::string("[") + kLevelOneStore + R"(,
        )" +
         test::kLoadTestTrack + R"(,
        {"do": "waitUntil", "active": "Canvas/Controls", "timeout": 5},
        {"do": "expect", "active": "Canvas/Controls/SteerLeft"},
        {"do": "expect", "inactive": "Canvas/Controls/SteeringWheel"},
        {"do": "tap", "target": "Canvas/HUD/PauseBtn"},
        {"do": "expect", "active": "Canvas/Panels/PausePanel"},
        {"do": "expect", "inactive": "Canvas/Controls"}])");
    EXPECT_EQ(game().world().timeScale(), 0.0f);

    const json report = play(R"([
        {"do": "tap", "target": "Canvas/Panels/PausePanel/ControlsSettings/Steering"},
        {"do": "expect", "store": "ControlSettings", "equals": 2},
        {"do": "tap", "target": "Canvas/Panels/PausePanel/Resume"},
        {"do": "expect", "inactive": "Canvas/Panels/PausePanel"},
        {"do": "expect", "active": "Canvas/Controls"},
        {"do": "advance", "frames": 2},
        {"do": "expect", "inactive": "Canvas/Controls/SteerLeft"},
        {"do": "expect", "active": "Canvas/Controls/SteeringWheel"},
        {"do": "tap", "target": "Canvas/Controls/GearUp"},
        {"do": "inspect", "values": {"gear": "Sedan#CarController.gear"}}
    ])");
    EXPECT_EQ(game().world().timeScale(), 1.0f);
    EXPECT_EQ(report["inspected"]["gear"], -1);
}

// What the driving logic indexes by position or relies on in the content:
// a change to the scenes that breaks one of these breaks a rule silently.
TEST_F(scenarioDriving, TheScenesHoldWhatTheLogicIndexes) {
    play(std::string("[") + kLevelOneStore + R"(,
        )" +
         test::kLoadTestTrack + R"(,
        {"do": "waitUntil", "sceneLoaded": "levels/DrivingTest1", "timeout": 5},
        {"do": "advance", "frames": 2}])");
    World& w = game().world();
    auto* gm = w.findObjectOfType<GameplayManager>();
    ASSERT_NE(gm, nullptr);

    ASSERT_EQ(gm->TrafficRules.size(), static_cast<size_t>(GameplayManager::kRuleCount));
    for (size_t i = 0; i < gm->TrafficRules.size(); ++i) {
        const auto& r = gm->TrafficRules[i];
        EXPECT_FALSE(r.name.empty()) << "rule " << i;
        EXPECT_FALSE(r.Sign.empty()) << "rule " << i;
        EXPECT_GE(r.penalty, 0) << "rule " << i;
    }
    // Slow enough to count as stopped, yielding and parked.
    EXPECT_GT(gm->TrafficRules[0].requiredSpeed, CarController::kStandstillKmh);
    EXPECT_GT(gm->TrafficRules[1].requiredSpeed, gm->TrafficRules[0].requiredSpeed);
    EXPECT_GE(gm->TrafficRules[10].requiredSpeed, CarController::kStandstillKmh);

    // Every level from 1 names a scene of the build; every car can be driven.
    ASSERT_GE(gm->mode1Levels.size(), 2u);
    for (size_t n = 1; n < gm->mode1Levels.size(); ++n) {
        LevelDataScript* level = gm->mode1Levels[n].get();
        ASSERT_NE(level, nullptr) << "level " << n;
        EXPECT_GE(game().content().buildIndexOf(level->SceneName), 0) << level->SceneName;
        EXPECT_NE(level->Spawnpoint.get(), nullptr) << "level " << n;
    }
    ASSERT_GE(gm->Vehicles.size(), 2u);
    for (const Ref<SceneObject>& v : gm->Vehicles) {
        ASSERT_NE(v.get(), nullptr);
        auto* player = v->getComponent<PlayerScript>();
        ASSERT_NE(player, nullptr) << v->name();
        EXPECT_FALSE(player->enabled()) << v->name();
        EXPECT_NE(v->getComponent<CarController>(), nullptr) << v->name();
    }

    EXPECT_EQ(gm->repawningCount.size(), 3u);
    ASSERT_GE(gm->WarningPanel->childCount(), 3u);
    EXPECT_EQ(gm->WarningPanel->child(2), gm->wps->noParkingTxt.get());
    ASSERT_GE(gm->signalPanel->childCount(), 3u);
    EXPECT_EQ(gm->signalPanel->child(0)->name(), "Red");
    EXPECT_EQ(gm->signalPanel->child(2)->name(), "Green");
    auto* msg = gm->msgPanel->getComponent<MsgPanelScript>();
    ASSERT_NE(msg, nullptr);
    EXPECT_EQ(msg->msgPanelTexts.size(), 10u);  // one per message zone name

    // One zone of every kind in the test level, each a trigger box.
    std::set<std::string> kinds;
    for (SceneObject* zone : w.findAllWithTag("sign")) {
        kinds.insert(zone->name());
        auto* box = zone->getComponent<BoxCollider>();
        ASSERT_NE(box, nullptr) << zone->path();
        EXPECT_TRUE(box->isTrigger) << zone->path();
    }
    for (const char* kind : kZoneKinds) EXPECT_TRUE(kinds.count(kind)) << kind;
    EXPECT_EQ(w.findAllWithTag("park").size(), 1u);
    EXPECT_FALSE(w.findAllWithTag("msgs").empty());
    EXPECT_FALSE(w.findAllWithTag("roadEnd").empty());
}

}  // namespace
}  // namespace rr
