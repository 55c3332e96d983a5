// The autopilot on the test level: the real GameScene with level 1 on top,
// the car driven along the level's authored route through the same controls
// a player uses.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/World.h"
#include "game/driving/Autopilot.h"
#include "game/driving/AutopilotRoute.h"
#include "game/world/SignalGreenRed.h"
#include "tests/scenarios/ScenarioFixture.h"

namespace rr {
namespace {

using nlohmann::json;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

const char* const kLevelOneStart = R"(
    {"do": "setStore", "values": {"Mode": 1, "CurrentLevel": 1, "currentvehicle": 0,
        "DrivingLockLevels": 1, "ControlSettings": 1, "AutoGear": 0, "SoundSetting": 1,
        "MusicSetting": 1, "GraphicQuality": 3, "TotalPoints": 1000}},
    {"do": "loadScene", "scene": "GameScene"})";

const char* const kToTheCompletePanel = R"(
    {"do": "waitUntil", "field": "GameplayManager#GameplayManager.missionCompleted", "equals": true,
     "timeout": 120},
    {"do": "waitUntil", "active": "Canvas/CompletePanel", "timeout": 3},
    {"do": "advance", "frames": 1},
    {"do": "inspect", "values": {
        "levelScore": "GameplayManager#GameplayManager.gameCurrentScore",
        "results": "Autopilot#Autopilot.results",
        "driveSeconds": "Autopilot#Autopilot.driveSeconds",
        "state": "Autopilot#Autopilot.state",
        "belt": "GameplayManager#GameplayManager.seatBeltBool"}})";

std::vector<std::string> resultsOf(const json& report) {
    return report["inspected"]["results"].get<std::vector<std::string>>();
}

std::vector<std::string> problems(const json& report) {
    std::vector<std::string> out;
    for (const json& line : report["log"]) {
        const std::string level = line["level"].get<std::string>();
        if (level == "warning" || level == "error") out.push_back(line["text"].get<std::string>());
    }
    return out;
}

class AutopilotTest : public test::ScenarioFixture {
protected:
    json drive(const std::string& autopilotStep) {
        return play(std::string("[") + kLevelOneStart + ",\n" + autopilotStep + ",\n" +
                    kToTheCompletePanel + "]");
    }
};

TEST_F(AutopilotTest, DrivesTheTestLevelByTheRules) {
    const json report = drive(R"({"do": "autopilot", "on": true, "careless": false})");
    const json& seen = report["inspected"];
    const std::vector<std::string> results = resultsOf(report);
    std::cout << "careful drive: " << seen["driveSeconds"] << " s to the finish, level score "
              << seen["levelScore"] << ", results " << json(results).dump() << "\n";

    for (const std::string& r : results) EXPECT_THAT(r, Not(HasSubstr("not"))) << "charged";
    EXPECT_THAT(results, Contains("Seat Belt is Fasten"));
    EXPECT_THAT(results, Contains("Stop Sign  Followed"));
    EXPECT_THAT(results, Contains("Left Indicator Sign  Followed"));
    EXPECT_EQ(seen["levelScore"], 30);
    EXPECT_EQ(seen["state"], "done");
    EXPECT_GT(seen["driveSeconds"].get<double>(), 10.0);
    // Level score, the belt's 20 and the finishing 100.
    EXPECT_EQ(report["store"]["TotalPoints"], 1150);
    EXPECT_THAT(problems(report), IsEmpty());
}

TEST_F(AutopilotTest, ACarelessAutopilotIsChargedAndStillFinishes) {
    const json report = drive(R"({"do": "autopilot", "on": true, "careless": true})");
    const json& seen = report["inspected"];
    const std::vector<std::string> results = resultsOf(report);
    std::cout << "careless drive: " << seen["driveSeconds"] << " s, level score "
              << seen["levelScore"] << ", results " << json(results).dump() << "\n";

    EXPECT_THAT(results, Contains("Stop Sign not Followed"));
    EXPECT_THAT(results, Not(Contains("Seat Belt is Fasten")));
    EXPECT_THAT(results, Not(Contains("Left Indicator Sign  Followed")));
    EXPECT_EQ(seen["belt"], false);
    EXPECT_EQ(seen["levelScore"], -20);
    EXPECT_EQ(report["store"]["TotalPoints"], 1000 - 20 + 100);
}

// A route of the test's own: right at junction 1 onto the east road, through
// the no-horn zone and the 30 zone, to rest short of the no-parking zone.
// The careful autopilot keeps under the limit; the careless one speeds.
TEST_F(AutopilotTest, KeepsUnderTheLimitInTheSpeedZoneUnlessCareless) {
    struct Case {
        bool careless;
        const char* shown;     // a result that must be among those shown
        const char* notShown;  // one that must not
    };
    const Case cases[] = {
        {false, "Speed Limit 30 Sign  Followed", "Speed Limit 30 Sign not Followed"},
        {true, "Speed Limit 30 Sign not Followed", "Speed Limit 30 Sign  Followed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.careless ? "careless" : "careful");
        stop();
        play(std::string("[") + kLevelOneStart + R"(,
            {"do": "waitUntil", "sceneLoaded": "levels/DrivingTest1", "timeout": 5}])");
        auto* route = game().world().findObjectOfType<AutopilotRoute>(true);
        ASSERT_NE(route, nullptr);
        auto at = [](float x, float z, float speed) {
            AutopilotWaypoint w;
            w.position = {x, 0.0f, z};
            w.speed = speed;
            return w;
        };
        route->waypoints = {at(3, 20, 40),  at(3, 55, 40),   at(3, 104, 14),
                            at(5, 114, 12), at(12, 117, 25), at(115, 117, 25)};
        route->waypoints[0].fastenBelt = true;
        route->waypoints[1].stop = 0.5f;
        route->waypoints[3].indicate = "right";
        route->waypoints[3].indicateBefore = 65;
        route->waypoints[5].stop = 1;

        const json report = play(std::string(R"([{"do": "autopilot", "on": true, "careless": )") +
                                 (c.careless ? "true" : "false") + R"(},
            {"do": "waitUntil", "field": "Autopilot#Autopilot.waypoint", "equals": 6, "timeout": 90},
            {"do": "inspect", "values": {"results": "Autopilot#Autopilot.results",
                                         "msgShown": "Sedan#PlayerScript.msgShown"}}])");
        const std::vector<std::string> results = resultsOf(report);
        std::cout << (c.careless ? "careless" : "careful")
                  << " east drive: " << json(results).dump() << "\n";
        EXPECT_THAT(results, Contains(c.shown));
        EXPECT_THAT(results, Not(Contains(c.notShown)));
        // The no-horn message came up on the way and was closed with its OK.
        EXPECT_EQ(report["inspected"]["msgShown"], true);
        EXPECT_EQ(game().world().timeScale(), 1.0f);
        if (!c.careless) {
            for (const std::string& r : results) EXPECT_THAT(r, Not(HasSubstr("not"))) << "charged";
        }
    }
}

// North through junction 1: the yield zone slowly, then a red light at the
// signal zones, which the autopilot waits at until it turns green.
TEST_F(AutopilotTest, WaitsAtARedLightAndGoesOnGreen) {
    play(std::string("[") + kLevelOneStart + R"(,
        {"do": "waitUntil", "sceneLoaded": "levels/DrivingTest1", "timeout": 5}])");
    World& w = game().world();
    auto* route = w.findObjectOfType<AutopilotRoute>(true);
    ASSERT_NE(route, nullptr);
    auto at = [](float x, float z, float speed) {
        AutopilotWaypoint p;
        p.position = {x, 0.0f, z};
        p.speed = speed;
        return p;
    };
    route->waypoints = {at(3, 20, 40), at(3, 55, 40),  at(3, 104, 14),
                        at(3, 146, 8), at(3, 194, 20), at(3, 240, 20)};
    route->waypoints[0].fastenBelt = true;
    route->waypoints[1].stop = 0.5f;
    route->waypoints[4].waitForGreen = "signal_rule_decision";
    route->waypoints[5].stop = 0.5f;
    SignalGreenRed* light = nullptr;
    w.forEachObject([&](SceneObject& o) {
        if (o.name() == "signal_rule_decision") light = o.getComponent<SignalGreenRed>();
    });
    ASSERT_NE(light, nullptr);
    light->signalStatus = true;  // red: passing now would break the signal rule

    json report = play(R"([{"do": "autopilot", "on": true},
        {"do": "waitUntil", "field": "Autopilot#Autopilot.state", "equals": "stopped", "timeout": 60},
        {"do": "waitUntil", "field": "Autopilot#Autopilot.waypoint", "equals": 4, "timeout": 60},
        {"do": "waitUntil", "field": "Autopilot#Autopilot.state", "equals": "stopped", "timeout": 60},
        {"do": "advance", "seconds": 3}])");
    const SceneObject* car = w.find("Sedan");
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(w.findObjectOfType<Autopilot>()->state, "stopped");
    EXPECT_LT(car->position().z, 194.0f) << "it waits short of the signal zones";
    EXPECT_GT(car->position().z, 180.0f);

    light->signalStatus = false;  // green
    report = play(R"([
        {"do": "waitUntil", "field": "Autopilot#Autopilot.waypoint", "equals": 6, "timeout": 60},
        {"do": "inspect", "values": {"results": "Autopilot#Autopilot.results"}}])");
    const std::vector<std::string> results = resultsOf(report);
    EXPECT_THAT(results, Contains("Yield Sign  Followed"));
    EXPECT_THAT(results, Contains("Traffic Signal Sign  Followed"));
    for (const std::string& r : results) EXPECT_THAT(r, Not(HasSubstr("not"))) << "charged";
}

// A route the autopilot cannot drive is refused with a line naming the
// waypoint and the fault; the autopilot then leaves the car alone.
TEST(AutopilotRouteTest, NamesWhatIsWrongWithARoute) {
    World w;
    Scene& scene = w.createScene("Level");
    SceneObject& o = w.createObject("Route", nullptr, &scene);
    auto& route = o.addComponent<AutopilotRoute>();
    EXPECT_THAT(route.problems(), ElementsAre("route 'Route' has no waypoints"));

    struct Case {
        AutopilotWaypoint waypoint;
        const char* fault;
    };
    AutopilotWaypoint fast, side, early, signal;
    fast.speed = -5;
    side.indicate = "Left";
    early.indicateBefore = -1;
    signal.waitForGreen = "signal_rule_decision";
    const Case cases[] = {
        {fast, "route 'Route' waypoint 1: speed must be 0 to 200 km/h, not -5"},
        {side,
         "route 'Route' waypoint 1: indicate must be \"left\", \"right\" or empty, not \"Left\""},
        {early, "route 'Route' waypoint 1: indicateBefore must be 0 or more metres, not -1"},
        {signal,
         "route 'Route' waypoint 1: waitForGreen: no zone named \"signal_rule_decision\" with a "
         "signal"},
    };
    for (const Case& c : cases) {
        route.waypoints = {AutopilotWaypoint{}, c.waypoint};
        EXPECT_THAT(route.problems(), ElementsAre(c.fault));
    }
    route.waypoints = {AutopilotWaypoint{}, signal};
    w.createObject("signal_rule_decision", nullptr, &scene).addComponent<SignalGreenRed>();
    EXPECT_THAT(route.problems(), IsEmpty());
}

TEST_F(AutopilotTest, ABadRouteOrStepIsReportedAndNothingIsDriven) {
    play(std::string("[") + kLevelOneStart + R"(,
        {"do": "waitUntil", "sceneLoaded": "levels/DrivingTest1", "timeout": 5}])");
    auto* route = game().world().findObjectOfType<AutopilotRoute>(true);
    ASSERT_NE(route, nullptr);
    route->waypoints[2].indicate = "up";
    const json report = play(R"([{"do": "autopilot", "on": true}, {"do": "advance", "seconds": 2},
        {"do": "inspect", "values": {"state": "Autopilot#Autopilot.state",
                                     "speed": "Sedan#CarController.speed"}}])");
    EXPECT_EQ(report["inspected"]["state"], "error");
    EXPECT_EQ(report["inspected"]["speed"], 0);
    EXPECT_THAT(problems(report),
                ElementsAre(HasSubstr(
                    "waypoint 2: indicate must be \"left\", \"right\" or empty, not \"up\"")));

    EXPECT_THAT(
        errorOf(R"([{"do": "autopilot", "on": true, "breaks": ["belt", "horn"]}])"),
        HasSubstr(
            "\"breaks\": \"horn\" is not one of \"belt\", \"stop\", \"indicator\", \"speed\""));
    stop();
    EXPECT_THAT(errorOf(R"([{"do": "autopilot", "on": true}])", "MainMenu"),
                HasSubstr("no GameplayManager is loaded"));
}

}  // namespace
}  // namespace rr
