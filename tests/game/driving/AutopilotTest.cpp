// The autopilot on the test track: the real GameScene, with the city, and
// the track as level 1 on top; the car driven along the level's authored
// route (or a route of the test's own) through the same controls a player
// uses.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "game/driving/Autopilot.h"
#include "game/driving/AutopilotRoute.h"
#include "game/driving/GameplayManager.h"
#include "game/driving/LevelScript.h"
#include "game/world/SignalGreenRed.h"
#include "game/world/TrafficController.h"
#include "tests/scenarios/ScenarioFixture.h"
#include "tests/support/TestTrack.h"

namespace rr {
namespace {

using nlohmann::json;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

const std::string kLevelOneStart = R"(
    {"do": "setStore", "values": {"Mode": 1, "CurrentLevel": 1, "currentvehicle": 0,
        "DrivingLockLevels": 1, "ControlSettings": 1, "AutoGear": 0, "SoundSetting": 1,
        "MusicSetting": 1, "GraphicQuality": 3, "TotalPoints": 1000}},
    )" + test::kLoadTestTrack;

const char* const kToTheCompletePanel = R"(
    {"do": "waitUntil", "field": "GameplayManager#GameplayManager.missionCompleted", "equals": true,
     "timeout": 120},
    {"do": "waitUntil", "active": "Canvas/Panels/CompletePanel", "timeout": 3},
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

// A waypoint at track coordinates (the track lies 2,000 m east of the city).
AutopilotWaypoint at(float x, float z, float speed) {
    AutopilotWaypoint w;
    w.position = {2000.0f + x, 0.0f, z};
    w.speed = speed;
    return w;
}

class AutopilotTest : public test::ScenarioFixture {
protected:
    json drive(const std::string& autopilotStep) {
        return play(std::string("[") + kLevelOneStart + ",\n" + autopilotStep + ",\n" +
                    kToTheCompletePanel + "]");
    }
    // The track loaded and not yet started; its route, to be changed at will.
    AutopilotRoute& loadTrack() {
        play(std::string("[") + kLevelOneStart + R"(,
            {"do": "waitUntil", "sceneLoaded": "levels/DrivingTest1", "timeout": 5}])");
        auto* route = game().world().findObjectOfType<AutopilotRoute>(true);
        if (!route) throw std::runtime_error("the track has no AutopilotRoute");
        return *route;
    }
    // North through junction 1: the stop, the yield zone slowly, then the
    // signal zones, waited at for green; the light they wait for.
    SignalGreenRed* routeNorthToTheLight() {
        AutopilotRoute& route = loadTrack();
        route.waypoints = {at(3, 20, 40), at(3, 55, 40),  at(3, 104, 14),
                           at(3, 146, 8), at(3, 194, 20), at(3, 240, 20)};
        route.waypoints[0].fastenBelt = true;
        route.waypoints[1].stop = 0.5f;
        route.waypoints[4].waitForGreen = "SideRoads/North/signal_rule_decision";
        route.waypoints[5].stop = 0.5f;
        SceneObject* zone = game().world().find("SideRoads/North/signal_rule_decision");
        return zone ? zone->getComponent<SignalGreenRed>() : nullptr;
    }
    Autopilot& autopilot() { return *game().world().findObjectOfType<Autopilot>(true); }
    SceneObject& car() { return *game().world().find("Sedan"); }
    // Runs frames until `done` holds, at most `seconds` of game time; false
    // when the time ran out. `each` sees every frame.
    bool runUntil(const std::function<bool()>& done, float seconds,
                  const std::function<void()>& each = {}) {
        const int frames = static_cast<int>(seconds * 60.0f);
        for (int i = 0; i < frames; ++i) {
            if (done()) return true;
            game().runFrames(1);
            if (each) each();
        }
        return done();
    }
    // A solid box standing on the track, in the level's scene.
    SceneObject& box(const std::string& name, const glm::vec3& position, const glm::vec3& size,
                     const std::string& tag, int layer) {
        World& w = game().world();
        SceneObject& o = w.createObject(name, nullptr, w.sceneByName("levels/DrivingTest1"));
        o.setTag(tag);
        o.setLayer(layer);
        o.setPosition(position);
        o.addComponent<BoxCollider>().size = size;
        return o;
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

// The demo plays level after level: once the complete panel has shown a
// while, the autopilot presses its Next as a player going on would.
TEST_F(AutopilotTest, PlayingOnItPressesNextOnceTheCompletePanelHasShown) {
    const json report = play("[" + kLevelOneStart + R"(,
        {"do": "autopilot", "on": true},
        {"do": "set", "target": "Autopilot#Autopilot.playOn", "value": true},
        {"do": "waitUntil", "active": "Canvas/Panels/CompletePanel/Next", "timeout": 120},
        {"do": "advance", "seconds": 3},
        {"do": "expect", "active": "Canvas/Panels/CompletePanel"},
        {"do": "waitUntil", "sceneLoaded": "levels/Level2", "timeout": 5}])");
    EXPECT_EQ(report["store"]["CurrentLevel"], 2);
    EXPECT_THAT(report["log"].dump(), HasSubstr("autopilot: on to the next level"));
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
        AutopilotRoute* route = &loadTrack();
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
    SignalGreenRed* light = routeNorthToTheLight();
    ASSERT_NE(light, nullptr);
    World& w = game().world();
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

// A green it did not see come on may be about to end: it waits for the next
// one, and crosses on a green it saw turn.
TEST_F(AutopilotTest, WaitsOutAGreenOfUnknownAgeAndCrossesOnOneItSawTurn) {
    SignalGreenRed* light = routeNorthToTheLight();
    ASSERT_NE(light, nullptr);
    World& w = game().world();
    light->signalStatus = false;  // green all along: of unknown age to the car

    play(R"([{"do": "autopilot", "on": true},
        {"do": "waitUntil", "field": "Autopilot#Autopilot.waypoint", "equals": 4, "timeout": 60},
        {"do": "waitUntil", "field": "Autopilot#Autopilot.state", "equals": "stopped", "timeout": 60},
        {"do": "advance", "seconds": 2}])");
    EXPECT_EQ(w.findObjectOfType<Autopilot>()->waypoint, 4) << "it waits at the light";

    light->signalStatus = true;  // red, then green again
    play(R"([{"do": "advance", "seconds": 1}])");
    light->signalStatus = false;
    const json report = play(R"([
        {"do": "waitUntil", "field": "Autopilot#Autopilot.waypoint", "equals": 6, "timeout": 20},
        {"do": "inspect", "values": {"results": "Autopilot#Autopilot.results"}}])");
    EXPECT_THAT(resultsOf(report), Contains("Traffic Signal Sign  Followed"));
}

// A careless bump into a road end: the game counts down and puts the car
// back at the spawn point; the autopilot waits the countdown out, notices the
// jump and drives the route again from its first point to the finish.
TEST_F(AutopilotTest, StartsTheRouteAgainWhenTheCarIsPutBackAfterARoadEnd) {
    loadTrack();
    World& w = game().world();
    // The east road's end laid across the main road after the stop zone.
    SceneObject* roadEnd = w.find("SideRoads/East/RoadEnd");
    ASSERT_NE(roadEnd, nullptr);
    auto* trigger = roadEnd->getComponent<BoxCollider>();
    const glm::vec3 home = roadEnd->position(), homeSize = trigger->size;
    roadEnd->setPosition({2000.0f, 1.0f, 85.0f});
    trigger->size = {12.0f, 2.0f, 20.0f};

    play(R"([{"do": "autopilot", "on": true},
        {"do": "waitUntil", "active": "Canvas/RespawningPanel", "timeout": 60}])");
    const float reachedZ = car().position().z;
    float furthest = reachedZ;
    ASSERT_TRUE(runUntil([&] { return autopilot().respawns == 1; }, 10,
                         [&] { furthest = std::max(furthest, car().position().z); }));
    EXPECT_LT(furthest, 95.0f) << "it stands in the zone through the countdown";
    EXPECT_LT(car().position().z, 5.0f) << "back at the spawn point";
    EXPECT_EQ(autopilot().waypoint, 0);
    roadEnd->setPosition(home);
    trigger->size = homeSize;

    const json report = play(std::string("[") + kToTheCompletePanel + "]");
    EXPECT_EQ(report["inspected"]["state"], "done");
    EXPECT_EQ(autopilot().respawns, 1);
    const std::vector<std::string> results = resultsOf(report);
    EXPECT_THAT(results, Contains("Left Indicator Sign  Followed"));
    for (const std::string& r : results) EXPECT_THAT(r, Not(HasSubstr("not"))) << "charged";
}

// Something solid in the lane ahead: the autopilot brakes to a stop a gap
// short of it, waits without the horn and goes on once it has moved away. A
// car standing in the next lane is no reason to slow down.
TEST_F(AutopilotTest, StopsBehindWhatStandsInTheLaneAndGoesOnWhenItMoves) {
    struct Case {
        const char* what;
        float x;  // of the standing car, on the track
        bool inTheWay;
    };
    const Case cases[] = {{"a traffic car in the lane", 3.0f, true},
                          {"a traffic car in the next lane", -3.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        stop();
        loadTrack();
        // Between the stop zone and junction 1, where the route keeps 40 km/h
        // and then slows for the turn.
        SceneObject& other =
            box("StandingCar", {2000.0f + c.x, 0.75f, 85.0f}, {1.8f, 1.4f, 4.2f}, "traffic", 8);
        play(R"([{"do": "autopilot", "on": true},
            {"do": "waitUntil", "field": "Autopilot#Autopilot.waypoint", "equals": 2, "timeout": 60}])");
        float closest = 1e9f;
        std::string waitedFor;
        const bool stood = runUntil(
            [&] { return autopilot().state == "stopped" || car().position().z > 100.0f; }, 20,
            [&] {
                closest = std::min(closest, 85.0f - 2.1f - (car().position().z + 2.1f));
                if (!autopilot().blockedBy.empty()) waitedFor = autopilot().blockedBy;
            });
        ASSERT_TRUE(stood);
        if (!c.inTheWay) {
            EXPECT_GT(car().position().z, 100.0f) << "it drove on past";
            EXPECT_EQ(waitedFor, "");
            continue;
        }
        EXPECT_EQ(autopilot().state, "stopped");
        EXPECT_EQ(autopilot().blockedBy, "StandingCar");
        play(R"([{"do": "advance", "seconds": 5}])");
        const float gap = 85.0f - 2.1f - (car().position().z + 2.1f);
        EXPECT_GT(gap, 2.0f) << "bumper to bumper";
        EXPECT_LT(gap, 6.0f);
        EXPECT_GT(closest, 2.0f);
        EXPECT_EQ(autopilot().state, "stopped") << "still waiting after 5 s";

        other.setPosition({2600.0f, 0.75f, 85.0f});  // drives away
        const json report = play(std::string("[") + kToTheCompletePanel + "]");
        EXPECT_EQ(report["inspected"]["state"], "done");
        EXPECT_EQ(game().world().findObjectOfType<GameplayManager>()->hornPressed, false);
        for (const std::string& r : resultsOf(report))
            EXPECT_THAT(r, Not(HasSubstr("not"))) << "charged";
    }
}

// A traffic car that stands because the player's car is in its rays, while
// the autopilot stands because that car is in its way: after a few seconds
// face to face the autopilot goes on if the other car stands across its lane,
// and waits on behind one standing in its lane. (The car here is a ghost the
// player's car drives through, so the test sees the choice, not a crash.)
TEST_F(AutopilotTest, GoesOnPastATrafficCarThatWaitsForItUnlessItIsInTheLane) {
    struct Case {
        const char* what;
        float yaw;  // of the traffic car; the autopilot drives north (0)
        bool goesOn;
    };
    const Case cases[] = {{"across the lane", -90.0f, true}, {"in the lane", 0.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        stop();
        loadTrack();
        World& w = game().world();
        SceneObject& other =
            w.createObject("TrafficCar", nullptr, w.sceneByName("levels/DrivingTest1"));
        other.setPosition({2003.0f, 0.0f, 85.0f});
        other.setEulerAngles({0.0f, c.yaw, 0.0f});
        auto& traffic = other.addComponent<TrafficController>();
        traffic.ApplyBrakes = true;  // waiting for the player's car
        traffic.Colliding = true;
        SceneObject& body = w.createObject("Body", &other);
        body.setTag("traffic");
        body.setLayer(9);
        body.setLocalPosition({0.0f, 0.75f, 0.0f});
        body.addComponent<BoxCollider>().size = {1.8f, 1.4f, 4.2f};
        Physics::ignoreLayerCollision(0, 9);

        play(R"([{"do": "autopilot", "on": true},
            {"do": "waitUntil", "field": "Autopilot#Autopilot.waypoint", "equals": 2, "timeout": 60},
            {"do": "waitUntil", "field": "Autopilot#Autopilot.blockedBy", "equals": "TrafficCar/Body",
             "timeout": 20},
            {"do": "waitUntil", "field": "Autopilot#Autopilot.state", "equals": "stopped", "timeout": 20}])");
        const double stood = w.time().time;
        const bool moved = runUntil([&] { return autopilot().state != "stopped"; }, 8);
        EXPECT_EQ(moved, c.goesOn);
        if (!c.goesOn) {
            EXPECT_EQ(autopilot().blockedBy, "TrafficCar/Body");
            continue;
        }
        EXPECT_GE(w.time().time - stood, 3.0);
        EXPECT_LT(w.time().time - stood, 4.5);
        const json report = play(std::string("[") + kToTheCompletePanel + "]");
        EXPECT_EQ(report["inspected"]["state"], "done");
    }
}

// Introductions: a test level starts from its panel's Continue, which the
// autopilot presses once it is shown (10 s after the panel opens); a lane
// tutorial from its skip control (shown at 7 s, else the show ends at 20 s);
// a plain tutorial starts by itself after its time and its skip control is
// left alone.
TEST_F(AutopilotTest, PressesContinueOrSkipOfAnIntroductionOnceShown) {
    struct Case {
        const char* kind;
        bool tutorial, test, lanes;
        float earliest, latest;  // game seconds from the level's load to driving
        bool skipped;
    };
    const Case cases[] = {
        {"test level", false, true, false, 10.0f, 11.0f, true},
        {"lane tutorial", true, false, true, 7.0f, 8.0f, true},
        {"plain tutorial", true, false, false, 8.0f, 9.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        stop();
        game().world().onSceneLoaded.push_back([c](Scene& scene) {
            if (scene.name != "levels/DrivingTest1") return;
            for (auto& root : scene.roots)
                if (auto* level = root->getComponent<LevelScript>()) {
                    level->tutorial = c.tutorial;
                    level->test = c.test;
                    level->splineTutorial = c.lanes;
                    level->time = 8.0f;
                }
        });
        loadTrack();
        World& w = game().world();
        const double loaded = w.time().time;
        play(R"([{"do": "autopilot", "on": true}])");
        ASSERT_TRUE(runUntil(
            [&] { return w.find("Canvas/Controls") != nullptr || w.time().time - loaded > 25; },
            30));
        const double started = w.time().time - loaded;
        EXPECT_GE(started, c.earliest);
        EXPECT_LE(started, c.latest);
        EXPECT_EQ(w.findObjectOfType<GameplayManager>()->skipTutBool, c.skipped);
        ASSERT_TRUE(runUntil([&] { return autopilot().waypoint >= 1; }, 20)) << "it drives";
    }
}

// Tight manoeuvres on open ground beside the main road, as the city's levels
// have them: a U-turn across a four-lane road, a right turn between 7 m
// roads, a left turn between 14 m roads, each given as a few points on its
// arc. The car keeps to the arc: cutting it would put a wheel on the kerb.
TEST_F(AutopilotTest, FollowsTightTurnsGivenAsAFewPointsOnTheArc) {
    struct Case {
        const char* turn;
        float cx, cz, radius;  // the arc, on the track
        float from, to;        // its angles, degrees (x east, z north)
        float speed;           // km/h on the arc
        glm::vec2 end;         // the heading after it
    };
    const Case cases[] = {
        {"U-turn", -3.0f, 22.0f, 6.0f, 0.0f, 180.0f, 9.0f, {0.0f, -1.0f}},
        {"right turn", 8.25f, 20.0f, 5.25f, 180.0f, 90.0f, 12.0f, {1.0f, 0.0f}},
        {"left turn", -6.5f, 20.0f, 9.5f, 0.0f, 90.0f, 14.0f, {-1.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.turn);
        stop();
        AutopilotRoute& route = loadTrack();
        auto onArc = [&](float degrees, float speed) {
            const float a = glm::radians(degrees);
            return at(c.cx + c.radius * std::cos(a), c.cz + c.radius * std::sin(a), speed);
        };
        route.waypoints = {at(3, 8, 15)};
        const int steps = static_cast<int>(std::round(std::abs(c.to - c.from) / 45.0f));
        for (int i = 0; i <= steps; ++i)
            route.waypoints.push_back(onArc(c.from + (c.to - c.from) * i / steps, c.speed));
        const glm::vec2 last{route.waypoints.back().position.x, route.waypoints.back().position.z};
        AutopilotWaypoint out = at(0, 0, 15);
        out.position = {last.x + c.end.x * 20.0f, 0.0f, last.y + c.end.y * 20.0f};
        out.stop = 1.0f;
        route.waypoints.push_back(out);

        play(R"([{"do": "autopilot", "on": true}])");
        const glm::vec2 centre{2000.0f + c.cx, c.cz};
        float inside = 0.0f, outside = 0.0f;  // the most the car strays from the arc
        const float span = std::abs(c.to - c.from);
        const bool done = runUntil(
            [&] { return autopilot().waypoint >= static_cast<int>(route.waypoints.size()); }, 60,
            [&] {
                // The rear axle: it runs inside the front on a turn.
                const glm::vec3 rear = 0.5f * (car().find("RearLeft")->position() +
                                               car().find("RearRight")->position());
                const glm::vec2 p{rear.x, rear.z};
                const glm::vec2 r = p - centre;
                float angle = glm::degrees(std::atan2(r.y, r.x));
                // Only while on the arc: its angle between from and to.
                float along = c.to > c.from ? angle - c.from : c.from - angle;
                if (along < -180.0f) along += 360.0f;
                if (along < 5.0f || along > span - 5.0f) return;
                const float off = glm::length(r) - c.radius;
                inside = std::max(inside, -off);
                outside = std::max(outside, off);
            });
        ASSERT_TRUE(done) << "it got round";
        EXPECT_LT(inside, 0.3f) << "cut into the inside of the turn";
        EXPECT_LT(outside, 0.3f) << "ran wide";
        const glm::vec3 f = car().forward();
        EXPECT_GT(glm::dot(glm::normalize(glm::vec2(f.x, f.z)), c.end), 0.97f);
        std::cout << c.turn << ": inside " << inside << " m, outside " << outside << " m\n";
    }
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

// waitForGreen names a zone by a path from a top object of any loaded scene
// (the city has one signal_rule_decision per head) or by a plain name, which
// takes the zone of that name nearest the waypoint.
TEST(AutopilotRouteTest, FindsSignalZonesByPathOrByTheNearestOfAName) {
    World w;
    Scene& city = w.createScene("GameScene");
    Scene& level = w.createScene("Level");
    auto zone = [&](const std::string& head, float x) -> SceneObject& {
        SceneObject* junction = w.find("City/Junction_A1", true);
        if (!junction)
            junction = &w.createObject("Junction_A1", &w.createObject("City", nullptr, &city));
        SceneObject& h = w.createObject(head, junction);
        SceneObject& zones = w.createObject("PlayerZones", &h);
        SceneObject& z = w.createObject("signal_rule_decision", &zones);
        z.setPosition({x, 0.0f, 0.0f});
        z.addComponent<SignalGreenRed>();
        w.createObject("signal_rule_back", &zones).setPosition({x, 0.0f, 10.0f});
        return z;
    };
    SceneObject& west = zone("Head0", -50.0f);
    SceneObject& east = zone("Head1", 50.0f);
    auto& route = w.createObject("Route", nullptr, &level).addComponent<AutopilotRoute>();

    struct Case {
        const char* waitForGreen;
        float x;                  // of the waypoint
        const SceneObject* zone;  // what it finds; null: refused
    };
    const Case cases[] = {
        {"City/Junction_A1/Head1/PlayerZones/signal_rule_decision", -50, &east},
        {"City/Junction_A1/Head0/PlayerZones/signal_rule_decision", 50, &west},
        {"signal_rule_decision", 40, &east},
        {"signal_rule_decision", -40, &west},
        {"City/Junction_A1/Head2/PlayerZones/signal_rule_decision", 0, nullptr},
        {"City/Junction_A1/Head1/PlayerZones/signal_rule_back", 0, nullptr},  // no signal there
        {"Junction_A1/Head1/PlayerZones/signal_rule_decision", 0, nullptr},   // not from a top
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.waitForGreen);
        AutopilotWaypoint wp;
        wp.position = {c.x, 0.0f, 0.0f};
        wp.waitForGreen = c.waitForGreen;
        route.waypoints = {AutopilotWaypoint{}, wp};
        EXPECT_EQ(route.signalZone(1), c.zone);
        if (c.zone)
            EXPECT_THAT(route.problems(), IsEmpty());
        else
            EXPECT_THAT(route.problems(),
                        ElementsAre(std::string("route 'Route' waypoint 1: waitForGreen: no zone "
                                                "named \"") +
                                    c.waitForGreen + "\" with a signal"));
    }
}

TEST_F(AutopilotTest, ABadRouteOrStepIsReportedAndNothingIsDriven) {
    loadTrack().waypoints[2].indicate = "up";
    const json report = play(R"([{"do": "autopilot", "on": true}, {"do": "advance", "seconds": 2},
        {"do": "inspect", "values": {"state": "Autopilot#Autopilot.state",
                                     "speed": "Sedan#CarController.speed"}}])");
    EXPECT_EQ(report["inspected"]["state"], "error");
    // Standing: at most the springs' last settling after the drop onto the road.
    EXPECT_NEAR(report["inspected"]["speed"].get<double>(), 0.0, 0.05);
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
