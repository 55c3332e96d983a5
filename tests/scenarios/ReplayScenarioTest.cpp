// Level runs kept and played again: a run the autopilot drives is recorded,
// replayed headless to the same result, and caught out of step once the car
// handles otherwise; keeping runs never touches the coins in the saved game.

#include <gtest/gtest.h>

#include "ScenarioFixture.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/Game.h"
#include "app/ReplayRun.h"
#include "app/ScriptRunner.h"
#include "engine/physics/Collider.h"
#include "engine/platform/DeviceProfile.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/MeshRenderer.h"
#include "engine/platform/Store.h"
#include "engine/vehicle/CarController.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "game/ads/AdsCallerManager.h"
#include "game/replay/GhostCar.h"
#include "game/replay/MomentViewer.h"
#include "game/replay/RunKeeper.h"
#include "game/replay/RunPlayer.h"
#include "game/replay/RunRecorder.h"
#include "game/replay/RunRulesList.h"

namespace rr {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Driving level `level` from GameScene to the complete panel, the autopilot
// at the wheel; careless, it breaks the stop and the belt.
std::string driveLevel(int level, bool careless, const std::string& moreValues = "") {
    return fmt::format(R"([
        {{"do": "setStore", "values": {{"Mode": 1, "CurrentLevel": {0}, "currentvehicle": 0,
            "DrivingLockLevels": {0}, "ControlSettings": 1, "AutoGear": 0, "SoundSetting": 0,
            "MusicSetting": 0, "GraphicQuality": 2, {2}"TotalPoints": 1000}}}},
        {{"do": "loadScene", "scene": "GameScene"}},
        {{"do": "advance", "frames": 1}},
        {{"do": "autopilot", "on": true, "careless": {1}}},
        {{"do": "waitUntil", "field": "GameplayManager#GameplayManager.missionCompleted",
          "equals": true, "timeout": 240}},
        {{"do": "waitUntil", "active": "Canvas/Panels/CompletePanel", "timeout": 5}},
        {{"do": "inspect", "values": {{
            "score": "GameplayManager#GameplayManager.gameCurrentScore",
            "results": "Autopilot#Autopilot.results"}}}}])",
                       level, careless ? "true" : "false", moreValues);
}

// Parking level `level` to its end, the autopilot at the wheel, then the
// replay of that run.
std::string parkThenReplay(int level) {
    return fmt::format(R"([
        {{"do": "setStore", "values": {{"Mode": 2, "CurrentParkingLevel": {0}, "ParkingLockLevels": {0},
            "currentvehicle": 0, "Mode2": 1, "Mode3": 1, "ControlSettings": 1, "AutoGear": 0,
            "SoundSetting": 0, "MusicSetting": 0, "TotalPoints": 0}}}},
        {{"do": "loadScene", "scene": "ParkingScene"}},
        {{"do": "advance", "frames": 1}},
        {{"do": "autopilot", "on": true}},
        {{"do": "waitUntil", "field": "ParkingManager#ParkingManager.missionCompleted",
         "equals": true, "timeout": 200}},
        {{"do": "replay", "last": true}}])",
                       level);
}

struct SeenMoments : MomentViewer {
    std::vector<std::pair<fs::path, int>> shown;
    void showMoment(const fs::path& run, int rule) override { shown.emplace_back(run, rule); }
};

class scenarioReplay : public test::ScenarioFixture {
protected:
    GameOptions replayOptions() {
        GameOptions o;
        o.headless = true;
        o.content = RR_TEST_CONTENT_DIR;
        return o;
    }
};

TEST_F(scenarioReplay, ARecordedRunReplaysToTheSameEndAndAChangedCarGoesOutOfStep) {
    const json report = play(driveLevel(1, true));
    ASSERT_TRUE(report["completed"].get<bool>()) << report["error"];
    const RunRecorder* recorder = game().recorder();
    ASSERT_NE(recorder, nullptr);
    ASSERT_NE(recorder->lastRun(), nullptr) << "the finish ends the run";
    const RunRecord run = *recorder->lastRun();
    EXPECT_TRUE(run.outcome.completed);
    EXPECT_EQ(run.outcome.score, report["inspected"]["score"].get<int>());
    ASSERT_FALSE(run.outcome.rules.empty());
    EXPECT_FALSE(run.outcome.clean()) << "the careless driver is charged";
    EXPECT_FALSE(run.checkpoints.empty());

    // The complete panel lists each result with its mark; a row chosen
    // plays its moment through the viewer.
    SeenMoments viewer;
    game().world().provide<MomentViewer>(&viewer);
    SceneObject* list = game().world().find("Canvas/Panels/CompletePanel/RuleResults");
    ASSERT_NE(list, nullptr);
    std::vector<SceneObject*> rows;
    for (const auto& c : list->children())
        if (c->name() == "RuleRow") rows.push_back(c.get());
    ASSERT_EQ(rows.size(), run.outcome.rules.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const Image* mark = rows[i]->find("Mark")->getComponent<Image>();
        EXPECT_EQ(mark->sprite.path, run.outcome.rules[i].followed ? "ui/tick" : "ui/cross");
        EXPECT_NE(rows[i]->find("Text")->getComponent<Text>()->text.find(run.outcome.rules[i].text),
                  std::string::npos);
    }
    ASSERT_TRUE(rows.back()->getComponent<Button>()->click());
    ASSERT_EQ(viewer.shown.size(), 1u);
    EXPECT_EQ(viewer.shown[0].second, static_cast<int>(rows.size()));
    EXPECT_EQ(viewer.shown[0].first, game().recorder()->lastFile());
    EXPECT_TRUE(fs::exists(viewer.shown[0].first)) << "kept before it is shown";
    game().world().provide<MomentViewer>(nullptr);

    // On disk, beside the saved game, and read back as it was.
    game().runKeeper()->flush();
    const std::vector<fs::path> kept = game().runKeeper()->lastRuns(1, 1);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].parent_path(), dir_ / "runs");
    EXPECT_FALSE(fs::exists(game().runKeeper()->bestRunPath(1, 1))) << "not a clean run";
    const RunRecord read = readRunFile(kept[0]);

    const ReplayResult same = replayRun(replayOptions(), RR_ROADRULES_EXE, read);
    EXPECT_EQ(same.outOfStep, "");
    EXPECT_EQ(same.differences, "");
    EXPECT_EQ(same.outcome.score, run.outcome.score);
    EXPECT_EQ(same.outcome.finishSeconds, run.outcome.finishSeconds);
    EXPECT_LE(glm::length(same.outcome.carPosition - run.outcome.carPosition), RunPlayer::kInStep);
    ASSERT_EQ(same.outcome.rules.size(), run.outcome.rules.size());
    for (size_t i = 0; i < run.outcome.rules.size(); ++i) {
        EXPECT_EQ(same.outcome.rules[i].text, run.outcome.rules[i].text);
        EXPECT_EQ(same.outcome.rules[i].followed, run.outcome.rules[i].followed);
    }

    // The same inputs on a weaker engine leave the recorded path.
    const ReplayResult changed =
        replayRun(replayOptions(), RR_ROADRULES_EXE, read, [](World& world) {
            if (CarController* car = CarController::activePlayer(world)) car->motorForce *= 0.7f;
        });
    EXPECT_TRUE(changed.handlingChanged);
    EXPECT_NE(changed.outOfStep.find("out of step at "), std::string::npos) << changed.outOfStep;
    EXPECT_NE(changed.outOfStep.find("the car's handling differs"), std::string::npos);
}

// The parking scene's runs are kept and replayed the same way; the script
// step plays the run just driven.
TEST_F(scenarioReplay, AParkingRunReplaysThroughTheScriptStep) {
    const json report = play(parkThenReplay(1));
    ASSERT_TRUE(report["completed"].get<bool>()) << report["error"];
    const json& replay = report["inspected"]["replay"];
    EXPECT_TRUE(replay["same"].get<bool>()) << replay.dump();
    EXPECT_TRUE(replay["completed"].get<bool>());
    const RunRecord* run = game().recorder()->lastRun();
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->mode, 2);
    EXPECT_EQ(run->level, 1);
    EXPECT_EQ(replay["score"], run->outcome.score);
    EXPECT_EQ(replay["finishSeconds"].get<double>(), run->outcome.finishSeconds);
    game().runKeeper()->flush();
    EXPECT_TRUE(fs::exists(game().runKeeper()->bestRunPath(2, 1))) << "no hit: a clean run";
}

// The turntable turns with the pointer's drag ("Mouse X"), which no control
// reads: the run keeps the drag, so the replay turns it as the run did.
TEST_F(scenarioReplay, ARunThatTurnsTheTurntableReplaysToTheSameEnd) {
    const json report = play(parkThenReplay(15));
    ASSERT_TRUE(report["completed"].get<bool>()) << report["error"];
    const RunRecord* run = game().recorder()->lastRun();
    ASSERT_NE(run, nullptr);
    ASSERT_FALSE(run->moves.empty()) << "the drag that turned the turntable was kept";
    const json& replay = report["inspected"]["replay"];
    EXPECT_TRUE(replay["same"].get<bool>()) << replay.dump();
    EXPECT_TRUE(replay["completed"].get<bool>());
    EXPECT_EQ(replay["finishSeconds"].get<double>(), run->outcome.finishSeconds);
}

// A player's game starts at the splash, which keeps the ad manager and its
// overlay across scenes: a new player answers the consent form on the
// overlay during the first level, and the replay taps the same button.
TEST_F(scenarioReplay, TheStartUpsAdButtonsAreThereInTheReplay) {
    configure = [](GameOptions& o) {
        DeviceProfile profile;
        profile.consentRegion = "EEA";
        profile.consentStatus = ConsentStatus::Required;
        o.deviceProfile = profile;
    };
    const json report = play(R"([
        {"do": "setStore", "values": {"Mode": 1, "CurrentLevel": 1, "currentvehicle": 0,
            "DrivingLockLevels": 1, "ControlSettings": 1, "AutoGear": 0, "SoundSetting": 0,
            "MusicSetting": 0, "GraphicQuality": 2, "TotalPoints": 1000}},
        {"do": "waitUntil", "active": "AdsCallerManager/AdOverlay/ConsentForm", "timeout": 5},
        {"do": "loadScene", "scene": "GameScene"},
        {"do": "advance", "frames": 30},
        {"do": "tap", "target": "AdsCallerManager/AdOverlay/ConsentForm/Panel/Consent"},
        {"do": "advance", "frames": 2},
        {"do": "expect", "inactive": "AdsCallerManager/AdOverlay/ConsentForm"},
        {"do": "autopilot", "on": true},
        {"do": "waitUntil", "field": "GameplayManager#GameplayManager.missionCompleted",
         "equals": true, "timeout": 240},
        {"do": "replay", "last": true}])");
    ASSERT_TRUE(report["completed"].get<bool>()) << report["error"];
    const RunRecord* run = game().recorder()->lastRun();
    ASSERT_NE(run, nullptr);
    EXPECT_NE(std::find(run->persistent.begin(), run->persistent.end(), "AdsCallerManager"),
              run->persistent.end());
    bool tappedOverlay = false;
    for (const std::string& e : run->elements)
        tappedOverlay |= e.rfind("Persistent|", 0) == 0 && e.ends_with("|Consent");
    ASSERT_TRUE(tappedOverlay) << "the run kept the tap on the consent form";
    const json& replay = report["inspected"]["replay"];
    EXPECT_EQ(replay["missing"], json::array()) << replay.dump();
    EXPECT_TRUE(replay["same"].get<bool>()) << replay.dump();
    // The game's own ad manager is its own again once the replay's is gone.
    const AdsCallerManager* ads = AdsCallerManager::Instance();
    ASSERT_NE(ads, nullptr);
    EXPECT_EQ(&ads->world(), &game().world());
}

TEST_F(scenarioReplay, KeepingRunsNeverCostsTheSavedGamesCoins) {
    // The runs folder cannot be made (a file holds its name): the level
    // still pays, and the store has it.
    { std::ofstream(dir_ / "runs") << "not a folder"; }
    std::string steps = driveLevel(1, false);
    steps.insert(steps.size() - 1,
                 R"(, {"do": "call", "target": "GameplayManager#GameplayManager.GiveHundredExtraCoins"})");
    const json report = play(steps);
    ASSERT_TRUE(report["completed"].get<bool>()) << report["error"];
    const int coins = report["store"]["TotalPoints"].get<int>();
    EXPECT_EQ(coins, 1100) << "the extra coins of the complete panel";
    EXPECT_EQ(report["store"]["DrivingLockLevels"], 2) << "the next level unlocked";
    game().runKeeper()->flush();
    EXPECT_NE(game().runKeeper()->problem(), "");
    stop();
    const auto store = Store::open(dir_ / "store.db");
    EXPECT_EQ(store->getInt("TotalPoints"), coins);
    EXPECT_EQ(store->problem(), "");
}

TEST_F(scenarioReplay, TheBestCleanRunDrivesAsAGhostThatTouchesNothing) {
    const json first = play(driveLevel(1, false));
    ASSERT_TRUE(first["completed"].get<bool>()) << first["error"];
    game().runKeeper()->flush();
    ASSERT_TRUE(fs::exists(game().runKeeper()->bestRunPath(1, 1))) << "a clean run is the best";
    GhostCar* ghosts = GhostCar::of(game().world());
    ASSERT_NE(ghosts, nullptr);
    EXPECT_EQ(ghosts->ghost(), nullptr) << "off by default";

    const json second = play(driveLevel(1, false, R"("GhostCar": 1, )"));
    ASSERT_TRUE(second["completed"].get<bool>()) << second["error"];
    SceneObject* ghost = ghosts->ghost();
    ASSERT_NE(ghost, nullptr) << "the setting is on and the level has a best run";
    EXPECT_TRUE(ghost->getComponentsInChildren<Collider>(true).empty());
    EXPECT_TRUE(ghost->getComponentsInChildren<Rigidbody>(true).empty());
    EXPECT_TRUE(ghost->getComponentsInChildren<CarController>(true).empty());
    EXPECT_FALSE(ghost->getComponentsInChildren<MeshRenderer>(true).empty()) << "it is seen";
    // The same driver on the same level with the ghost on its line all the
    // way: had it been solid, the run would have ended otherwise.
    EXPECT_EQ(second["inspected"]["score"], first["inspected"]["score"]);
    EXPECT_EQ(second["inspected"]["results"], first["inspected"]["results"]);
    ASSERT_NE(ghosts->run(), nullptr);
    EXPECT_LT(glm::length(ghost->position() - ghosts->run()->outcome.carPosition), 0.5f)
        << "the ghost drove its run to the finish";
}

TEST_F(scenarioReplay, TheReplayStepChecksTheLastRunAndRefusesBadFiles) {
    const fs::path empty = dir_ / "empty.rrrun";
    std::ofstream(empty).close();
    EXPECT_NE(errorOf(R"([{"do": "replay", "file": ")" + empty.string() + R"("}])")
                  .find("the file is empty"),
              std::string::npos);
    EXPECT_NE(errorOf(R"([{"do": "replay", "last": true}])").find("no level run has ended"),
              std::string::npos);
}

}  // namespace
}  // namespace rr
