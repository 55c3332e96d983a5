// The level cooker on a small city: where a level's zones, road blocks and
// autopilot points land, the signal heads and roundabout it takes from the
// city, and the messages for descriptions it cannot cook.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/path/Spline.h"
#include "tools/city/CityCooker.h"
#include "tools/levels/LevelCooker.h"

namespace rr::test {
namespace {

using nlohmann::json;
using testing::HasSubstr;

constexpr const char* kFile = "fixture/levels.json";

// A plus-shaped city: four two-lane roads meet at J (unsignalled), a fifth
// node K east of E is a signalled junction with a road on to F.
json fixtureCity() {
    return json::parse(R"({
      "name": "City",
      "ground": {"min": [-200, -200], "max": [400, 200]},
      "nodes": {"W": [-120, 0], "J": [0, 0], "E": [120, 0], "N": [0, 120], "S": [0, -120],
                "K": [240, 0], "KN": [240, 120], "KS": [240, -120], "F": [360, 0]},
      "roads": [
        {"name": "West", "section": "A/road/0", "from": "W", "to": "J"},
        {"name": "East", "section": "A/road/0", "from": "J", "to": "E"},
        {"name": "North", "section": "A/road/1", "from": "J", "to": "N"},
        {"name": "South", "section": "A/road/1", "from": "S", "to": "J"},
        {"name": "Harbour", "section": "B/road/0", "from": "E", "to": "K"},
        {"name": "Far", "section": "B/road/0", "from": "K", "to": "F"},
        {"name": "Up", "section": "B/road/1", "from": "K", "to": "KN"},
        {"name": "Down", "section": "B/road/1", "from": "KS", "to": "K"}
      ],
      "junctions": [{"node": "J"}, {"node": "K", "signals": true}]
    })");
}

// One level from the south up to J, left to the west.
json oneLevel(json level) {
    return {{"levels", json::array({std::move(level)})}};
}
json southToWest() {
    return json::parse(R"({"route": ["S", "J", "W"], "start": 30, "finish": 60,
                           "rules": [{"rule": "stop", "at": "J"}]})");
}

levels::CookedLevels cook(const json& levelsDoc, const json& city = fixtureCity()) {
    const city::CookedCity c = city::cookCity(city, "fixture/city.json");
    return levels::cookLevels(levelsDoc, kFile, c.graph);
}

// Every object of a scene whose name is `name`, with its world position
// (the fixture's groups are not moved, so positions add up).
struct Found {
    std::string path;
    json object;
    float x = 0, z = 0;
};
std::vector<Found> findAll(const json& scene, const std::string& name) {
    std::vector<Found> out;
    std::function<void(const json&, const std::string&, float, float)> walk =
        [&](const json& o, const std::string& at, float x, float z) {
            const std::string path =
                at.empty() ? o["name"].get<std::string>() : at + "/" + o["name"].get<std::string>();
            if (o.contains("position")) {
                x += o["position"][0].get<float>();
                z += o["position"][2].get<float>();
            }
            if (o["name"] == name) out.push_back({path, o, x, z});
            if (o.contains("children"))
                for (const json& c : o["children"]) walk(c, path, x, z);
        };
    for (const json& o : scene["objects"]) walk(o, "", 0, 0);
    return out;
}
const json& component(const json& object, const std::string& type) {
    for (const json& c : object["components"])
        if (c["type"] == type) return c["fields"];
    static const json none;
    return none;
}
json sizeOf(const json& zone) {
    return component(zone, "BoxCollider")["size"];
}

TEST(LevelCookerTest, AStopAndALeftTurnLayTheirZonesOnTheRightLanes) {
    const levels::CookedLevels out = cook(oneLevel(southToWest()));
    ASSERT_EQ(out.scenes.size(), 1u);
    const json& scene = out.scenes[0];
    EXPECT_EQ(scene["scene"], "levels/Level1");

    // The stop zone: on the northbound half (x 0 to 3.5), ending at J's edge.
    const auto stops = findAll(scene, "stop");
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0].object["tag"], "sign");
    EXPECT_EQ(stops[0].object["layer"], 2);
    EXPECT_FLOAT_EQ(stops[0].x, 1.75f);
    const float length = sizeOf(stops[0].object)[2].get<float>();
    EXPECT_NEAR(stops[0].z + length / 2, -3.5f, 0.01f);
    EXPECT_FLOAT_EQ(sizeOf(stops[0].object)[1].get<float>(), 0.9f);

    // Turn checks: the south entry and the west exit, numbered by compass arm.
    const auto in4 = findAll(scene, "In4"), in1 = findAll(scene, "In1");
    ASSERT_EQ(in4.size(), 1u);
    ASSERT_EQ(in1.size(), 1u);
    EXPECT_NEAR(in4[0].z, -6.5f, 0.01f);
    EXPECT_NEAR(in1[0].x, -6.5f, 0.01f);
    EXPECT_EQ(findAll(scene, "In0").size(), 1u);
    EXPECT_TRUE(findAll(scene, "In2").empty());

    // The arms the route does not take are blocked, with a road end behind.
    const auto blocks = findAll(scene, "RoadBlock0");
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(component(blocks[0].object, "RoadBlock")["left"].size(), 3u);
    int ends = 0;
    for (const json& o : scene["objects"])
        if (o["name"] == "RoadBlocks")
            for (const json& c : o["children"]) ends += c.value("tag", "") == "roadEnd";
    EXPECT_EQ(ends, 3);  // east, north and behind the start

    // The finish, tagged park, on the westbound lane 60 m past J.
    const auto finish = findAll(scene, "Finish");
    ASSERT_EQ(finish.size(), 1u);
    EXPECT_EQ(finish[0].object["tag"], "park");
    EXPECT_NEAR(finish[0].x, -60.0f, 0.01f);
    EXPECT_GT(finish[0].z, 0.0f);

    // The autopilot: belt first, a stop inside the stop zone, the turn indicated.
    const json wps =
        component(findAll(scene, "AutopilotRoute")[0].object, "AutopilotRoute")["waypoints"];
    EXPECT_TRUE(wps[0].value("fastenBelt", false));
    int stopsSeen = 0, lefts = 0;
    for (const json& w : wps) {
        if (w.contains("stop")) {
            ++stopsSeen;
            const float z = w["position"][2].get<float>();
            EXPECT_GT(z, stops[0].z - length / 2);
            EXPECT_LT(z, stops[0].z + length / 2);
        }
        lefts += w.value("indicate", "") == "left";
    }
    EXPECT_EQ(stopsSeen, 1);
    EXPECT_EQ(lefts, 1);

    // The descriptor: spawn 30 m up the south road in its right-hand lane, facing north.
    const json& list = out.prefab["objects"][0]["children"];
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(component(list[0], "LevelDataScript")["SceneName"], "");
    EXPECT_EQ(component(list[1], "LevelDataScript")["SceneName"], "levels/Level1");
    EXPECT_EQ(component(list[1], "LevelDataScript")["Spawnpoint"], "Levels/Level1/Spawnpoint");
    const json spawn = list[1]["children"][0]["position"];
    EXPECT_FLOAT_EQ(spawn[0].get<float>(), 1.75f);
    EXPECT_FLOAT_EQ(spawn[2].get<float>(), -90.0f);
    EXPECT_FALSE(list[1]["children"][0].contains("rotation"));  // facing north
    EXPECT_FALSE(list[1].value("active", true));
}

TEST(LevelCookerTest, StopAndYieldSignsStandOnTheRightKerbBeforeTheJunctionFacingTheCar) {
    // The car comes north up the south road into J (edge at z -3.5).
    for (const char* rule : {"stop", "yield"}) {
        json level = southToWest();
        level["rules"][0]["rule"] = rule;
        const json scene = cook(oneLevel(level)).scenes[0];
        const auto signs = findAll(scene, std::string("Sign_") + rule);
        ASSERT_EQ(signs.size(), 1u) << rule;
        // On the right pavement, 2 m in: back from where a car cutting the corner runs.
        EXPECT_NEAR(signs[0].x, 5.5f, 0.01f) << rule;
        EXPECT_NEAR(signs[0].z, -8.0f, 0.01f) << rule;  // seen on the way in, not beside the car
        // Its +z, where the face is, looks back down the road at the car.
        EXPECT_NEAR(std::fabs(signs[0].object["rotation"][1].get<float>()), 180.0f, 0.01f) << rule;
        const auto marks = findAll(scene, "GiveWay");
        if (std::string(rule) == "stop") {
            EXPECT_TRUE(marks.empty());
            continue;
        }
        // The triangles across the approach lane, before the city's line.
        ASSERT_EQ(marks.size(), 1u);
        EXPECT_NEAR(marks[0].x, 1.75f, 0.01f);
        EXPECT_NEAR(marks[0].z, -5.5f, 0.01f);
    }
}

TEST(LevelCookerTest, FlyOversKeepOverTheRoad) {
    // A tutorial flies 36 m up its first road: a spawn nearer its junction is refused.
    json near = southToWest();
    near["kind"] = "tutorial";
    near["start"] = 90;
    try {
        cook(oneLevel(near));
        ADD_FAILURE() << "a tutorial 27 m short of its junction cooked";
    } catch (const std::exception& e) {
        EXPECT_THAT(e.what(), HasSubstr("the fly-over needs 36 m of straight road ahead of the spawn"));
    }
    near["start"] = 30;
    EXPECT_NO_THROW(cook(oneLevel(near)));

    // A test level's camera path runs back along the route round the turn at
    // J: every point of its curve lies over the south or the west road (7 m
    // wide along the axes), never over the block in the corner.
    json test = southToWest();
    test["kind"] = "test";
    json six = {{"levels", json::array()}};  // the test panel has a page for level 6
    for (int i = 0; i < 5; ++i) six["levels"].push_back(southToWest());
    six["levels"].push_back(test);
    const json scene = cook(six).scenes[5];
    const auto path = findAll(scene, "CamPath");
    ASSERT_EQ(path.size(), 1u);
    std::vector<glm::vec3> points;
    for (const json& p : component(path[0].object, "SplinePath")["points"])
        points.emplace_back(p[0].get<float>(), p[1].get<float>(), p[2].get<float>());
    const CatmullRomSpline curve(points, false);
    ASSERT_GT(curve.length(), 120.0f);
    for (float d = 0; d <= curve.length(); d += 0.5f) {
        const glm::vec3 p = curve.pointAt(d);
        EXPECT_TRUE(std::fabs(p.x) <= 3.5f || std::fabs(p.z) <= 3.5f)
            << "at " << d << " m: (" << p.x << ", " << p.z << ")";
    }
}

TEST(LevelCookerTest, SignalledJunctionsMakeTheCarWaitForTheHeadItFaces) {
    const levels::CookedLevels out =
        cook(oneLevel(json::parse(R"({"route": ["E", "K", "F"], "start": 40, "finish": 60})")));
    const city::CookedCity c = city::cookCity(fixtureCity(), "fixture/city.json");
    const city::CitySignalHead* head = c.graph.headFacing("K", "E");
    ASSERT_NE(head, nullptr);
    std::vector<std::string> waits;
    const json wps = component(findAll(out.scenes[0], "AutopilotRoute")[0].object,
                               "AutopilotRoute")["waypoints"];
    for (const json& w : wps)
        if (w.contains("waitForGreen")) waits.push_back(w["waitForGreen"]);
    ASSERT_EQ(waits.size(), 1u);
    EXPECT_EQ(waits[0], head->path + "/PlayerZones/signal_rule_decision");
    // The zone named is one the city cooked.
    std::string rest = waits[0].substr(waits[0].find('/') + 1);
    const json* at = &c.prefab["objects"][0];
    while (!rest.empty()) {
        const std::string name = rest.substr(0, rest.find('/'));
        rest = rest.find('/') == std::string::npos ? "" : rest.substr(rest.find('/') + 1);
        const json* next = nullptr;
        for (const json& ch : (*at)["children"])
            if (ch["name"] == name) next = &ch;
        ASSERT_NE(next, nullptr) << name;
        at = next;
    }
    EXPECT_EQ(component(*at, "SignalGreenRed")["signalStatus"], true);
}

TEST(LevelCookerTest, ARoundaboutIsDrivenRoundItsIslandAnticlockwise) {
    json city = fixtureCity();
    city["junctions"][0]["roundabout"] = true;
    const city::CookedCity c = city::cookCity(city, "fixture/city.json");
    ASSERT_TRUE(c.graph.junctions.at("J").roundabout);
    const levels::CookedLevels out =
        cook(oneLevel(json::parse(R"({"route": ["S", "J", "N"], "start": 30, "finish": 60,
                                      "rules": [{"rule": "roundabout", "at": "J"}]})")),
             city);
    const json& scene = out.scenes[0];
    EXPECT_EQ(findAll(scene, "roundabout_col").size(), 1u);
    EXPECT_EQ(findAll(scene, "roundabout_check").size(), 1u);
    // Straight on: the drive passes east of the island (x > 0) going north.
    bool east = false, west = false;
    const json wps =
        component(findAll(scene, "AutopilotRoute")[0].object, "AutopilotRoute")["waypoints"];
    for (const json& w : wps) {
        const float x = w["position"][0].get<float>(), z = w["position"][2].get<float>();
        if (std::fabs(z) < 4) (x > 0 ? east : west) = true;
        EXPECT_GT(std::hypot(x, z), city::kRoundaboutIsland + 2.0f);
    }
    EXPECT_TRUE(east);
    EXPECT_FALSE(west);
}

TEST(LevelCookerTest, ThePrefabOfTheCityStaysTheSameWithoutARoundabout) {
    // The graph the levels read is an addition: the city's own objects are unchanged.
    const city::CookedCity c = city::cookCity(fixtureCity(), "fixture/city.json");
    const std::string dumped = c.prefab.dump();
    EXPECT_EQ(dumped.find("Island"), std::string::npos);
    EXPECT_EQ(c.graph.roads.size(), 8u);
    EXPECT_EQ(c.graph.heads.size(), 4u);
    EXPECT_EQ(c.graph.junctions.at("J").path, "City/CityPartA/Road0/Junction_J");
}

TEST(LevelCookerTest, BadDescriptionsNameTheFileTheLevelAndTheEntry) {
    struct Case {
        const char* level;  // one level's description
        const char* message;
    };
    const Case cases[] = {
        {R"({"route": ["S", "J", "W"], "start": 30, "finish": 60,
             "rules": [{"rule": "stop", "at": "Q1"}]})",
         "fixture/levels.json: level 1: rules[0] 'stop': at: 'Q1' is not on the route"},
        {R"({"route": ["S", "W"], "start": 30, "finish": 60})",
         "level 1: route[1]: no road from 'S' to 'W'"},
        {R"({"route": ["S", "J", "X"], "start": 30, "finish": 60})",
         "level 1: route[2]: no city node 'X'"},
        {R"({"route": ["S", "J", "W"], "start": 30, "finish": 60,
             "rules": [{"rule": "honk", "at": "J"}]})",
         "level 1: rules[0] 'honk': rule: no rule 'honk'"},
        {R"({"route": ["S", "J", "N"], "start": 30, "finish": 60,
             "rules": [{"rule": "left_turn", "at": "J"}]})",
         "rules[0] 'left_turn': at: the route does not turn left at 'J'"},
        {R"({"route": ["S", "J", "W"], "start": 30, "finish": 60,
             "rules": [{"rule": "stop", "at": "J", "colour": "red"}]})",
         "rules[0] 'stop': unknown key 'colour'"},
        {R"({"route": ["S", "J", "W"], "start": 30, "finish": 60,
             "rules": [{"rule": "speed30", "leg": 1, "from": 20, "to": 200}]})",
         "rules[0] 'speed30': to: 200 m is not on the straight of leg 1"},
        {R"({"route": ["S", "J", "W"], "start": 30, "finish": 60,
             "rules": [{"rule": "no_horn", "leg": 0, "from": 50, "to": 80, "message": true},
                       {"rule": "speed30", "leg": 1, "from": 30, "to": 70, "message": true}]})",
         "rules[1] 'speed30': message: the level already has one"},
        {R"({"route": ["S", "J", "W"], "start": 30, "finish": 60,
             "rules": [{"rule": "no_entry", "at": "J", "arm": "W"}]})",
         "rules[0] 'no_entry': arm: the route drives road 'West'"},
        {R"({"route": ["S", "J", "W"], "start": 30, "finish": 150})",
         "level 1: finish: 150 m is not on the straight of road 'West'"},
        {R"({"kind": "test", "route": ["S", "J", "W"], "start": 30, "finish": 60})",
         "level 1: kind: test: the test panel has pages for levels 6, 12, 18 and 24 only"},
        {R"({"route": ["S", "J", "W"], "start": 30, "finish": 60,
             "rules": [{"rule": "bicycle_lane", "leg": 0, "from": 40, "to": 80}]})",
         "rules[0] 'bicycle_lane': leg: road 'South' has no bicycle lanes"},
        {R"({"route": ["S", "J", {"uturn": "N", "at": 50}, "W"], "start": 30, "finish": 60})",
         "route[2]: uturn: road 'North' is 7 m wide; a U-turn needs a four-lane road"},
        {R"({"route": ["S", "J", "W"], "start": 30, "finish": 60, "off": ["A/road/1"]})",
         "level 1: off[0]: 'A/road/1' holds road 'South', which the route drives"},
        // The car would start in its message, or run into it before it is going.
        {R"({"route": ["S", "J", "W"], "start": 30, "finish": 60,
             "message": {"name": "noWayMsg", "leg": 0, "at": 31}})",
         "level 1: start: 30 m: the car starts inside the zone Route/Zones/00_message/noWayMsg"},
        {R"({"route": ["S", "J", "W"], "start": 30, "finish": 60,
             "message": {"name": "noWayMsg", "leg": 0, "at": 35}})",
         "start: 30 m: the car starts 2.9 m before the zone Route/Zones/00_message/noWayMsg"},
        {R"({"route": ["S", "J", "W"], "start": 30, "finish": 60,
             "rules": [{"rule": "no_horn", "leg": 0, "from": 38, "to": 80, "message": true}]})",
         "rules[0] 'no_horn': message: the rule begins 8 m after the start, too soon"},
    };
    for (const Case& c : cases) {
        try {
            cook(oneLevel(json::parse(c.level)));
            ADD_FAILURE() << "cooked: " << c.level;
        } catch (const levels::LevelError& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.message)) << c.level;
        }
    }
}

TEST(LevelCookerTest, TheRealLevelsCookWithEveryRuleTaught) {
    const levels::CookedLevels out =
        levels::cookLevelFiles(std::string(RR_TEST_CONTENT_DIR) + "/city/city.json",
                               std::string(RR_TEST_CONTENT_DIR) + "/levels/levels.json");
    ASSERT_EQ(out.scenes.size(), 24u);
    std::set<std::string> taught;
    for (const auto& s : out.summary) {
        taught.insert(s.teaches.begin(), s.teaches.end());
        EXPECT_GE(s.metres, 350.0f) << "level " << s.number;
        EXPECT_LE(s.metres, 1500.0f) << "level " << s.number;
    }
    for (const char* rule :
         {"stop", "yield", "no entry", "left turn", "right turn", "one way left", "one way right",
          "traffic signal", "diversion", "no parking", "roundabout", "U-turn", "no U-turn",
          "no horn", "no overtaking", "speed limit 30", "bicycle lane", "bus lane"})
        EXPECT_TRUE(taught.count(rule)) << rule;
    const std::map<int, std::string> kinds = {
        {1, "tutorial"},      {2, "tutorial"},  {6, "test"},          {12, "test"}, {18, "test"},
        {19, "laneTutorial"}, {21, "tutorial"}, {22, "laneTutorial"}, {24, "test"}};
    for (const auto& [n, kind] : kinds) EXPECT_EQ(out.summary[n - 1].kind, kind) << n;
}

}  // namespace
}  // namespace rr::test
