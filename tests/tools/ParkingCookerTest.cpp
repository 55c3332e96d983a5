// The parking level cooker: what a level scene holds and where its pieces
// land, the game's own description (every level cooks and keeps the rules
// the levels are built to), and the messages for descriptions it cannot cook.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tools/parking/ParkingCooker.h"

namespace rr::test {
namespace {

using nlohmann::json;
using testing::HasSubstr;

constexpr const char* kFile = "fixture/parking.json";

// A small car park: the car drives north, past a gate, into a bay.
json gateLevel() {
    return json::parse(R"({
      "name": "Gate", "place": "carpark", "chances": 3,
      "spawn": [0, -14, 0], "area": [-10, -21, 10, 14],
      "bay": {"at": [0, 8], "heading": 0},
      "gates": [{"at": [0, -4], "heading": 0, "width": 4.4, "up": 6, "down": 4}],
      "cones": [[1.6, -9]],
      "route": [{"forward": [[0, -10], [0, -7.5]], "speed": 6}, {"wait": "Gate0"},
                {"forward": [[0, 4], [0, 9.5]]}],
      "clip": {"leg": 0, "after": 0, "points": [[0.7, -9]]}
    })");
}

json doc(json level) {
    return {{"levels", json::array({std::move(level)})}};
}

parking::CookedParkingLevels cook(const json& level) {
    return parking::cookParkingLevels(doc(level), kFile);
}

// Every object of a scene by path, with its position summed up the tree
// (the cooker turns and scales only leaves and props, whose own children the
// checks below do not place).
struct Found {
    std::string path;
    json object;
};
std::map<std::string, Found> byPath(const json& scene) {
    std::map<std::string, Found> out;
    std::function<void(const json&, const std::string&)> walk = [&](const json& o,
                                                                     const std::string& at) {
        const std::string path =
            at.empty() ? o["name"].get<std::string>() : at + "/" + o["name"].get<std::string>();
        out[path] = {path, o};
        if (o.contains("children"))
            for (const json& c : o["children"]) walk(c, path);
    };
    for (const json& o : scene["objects"]) walk(o, "");
    return out;
}

const json* component(const json& object, const std::string& type) {
    if (!object.contains("components")) return nullptr;
    for (const json& c : object["components"])
        if (c["type"] == type) return &c;
    return nullptr;
}

std::string errorOf(const json& level) {
    try {
        cook(level);
    } catch (const parking::ParkingLevelError& e) {
        return e.what();
    }
    return "cooked";
}

TEST(ParkingCooker, ALevelSceneHoldsItsScriptBayObstaclesPropsAndRoute) {
    const parking::CookedParkingLevels out = cook(gateLevel());
    ASSERT_EQ(out.scenes.size(), 1u);
    const json& scene = out.scenes[0];
    EXPECT_EQ(scene["scene"], "parking/Level1");
    const auto all = byPath(scene);

    const json* script = component(all.at("LevelScript").object, "ParkingLevelScript");
    ASSERT_NE(script, nullptr);
    EXPECT_EQ((*script)["fields"]["chances"], 3);
    EXPECT_EQ((*script)["fields"]["tutorial"], false);
    EXPECT_EQ((*script)["fields"]["finalPoint"], "Bay/FinalPoint");
    EXPECT_TRUE((*script)["fields"]["camAnimateObj"].is_null());

    // The bay: lines start off and light in list order; the target is solid and tagged park.
    const json* area = component(all.at("Bay").object, "ParkingArea");
    ASSERT_NE(area, nullptr);
    ASSERT_EQ((*area)["fields"]["parkingLines"].size(), 3u);
    for (const json& l : (*area)["fields"]["parkingLines"]) {
        ASSERT_TRUE(all.count(l.get<std::string>())) << l;
        EXPECT_EQ(all.at(l.get<std::string>()).object["active"], false);
    }
    const json& target = all.at("Bay/Target").object;
    EXPECT_EQ(target["tag"], "park");
    const json* box = component(target, "BoxCollider");
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->contains("fields") && (*box)["fields"].value("isTrigger", false));
    // Just inside the far end of the 5.6 m bay at z 8: a 4.2 m car touches it wholly in.
    EXPECT_NEAR(target["position"][2].get<float>(), 8 + 2.8f - 0.3f, 1e-3);

    // Every solid obstacle is tagged and has a crash point that exists.
    int obstacles = 0;
    for (const auto& [path, f] : all) {
        if (f.object.value("tag", "") != "parkinghurdle") continue;
        const json* collider = component(f.object, "BoxCollider");
        ASSERT_NE(collider, nullptr) << path;
        if (collider->contains("fields") && (*collider)["fields"].value("isTrigger", false)) continue;
        ++obstacles;
        const json* icon = component(f.object, "IconData");
        ASSERT_NE(icon, nullptr) << path;
        EXPECT_EQ((*icon)["enabled"], false) << path;
        EXPECT_TRUE(all.count((*icon)["fields"]["iconTargetPosition"].get<std::string>())) << path;
    }
    EXPECT_EQ(obstacles, 4 + 1 + 2);  // the edge, the cone, the gate's post and boom

    // The gate: its boom is the "Pole" child of the ParkingGate, open marker turned up.
    const json* gate = component(all.at("Props/Gate0").object, "ParkingGate");
    ASSERT_NE(gate, nullptr);
    EXPECT_EQ((*gate)["fields"]["pole"], "Props/Gate0/Pole");
    EXPECT_EQ((*gate)["fields"]["upTime"], 6);
    EXPECT_EQ((*gate)["fields"]["downTime"], 4);
    EXPECT_EQ(all.at("Props/Gate0/UpperPoint").object["rotation"][2], 80);
    EXPECT_EQ(all.at("Props/Gate0/Stopwatch").object["active"], false);

    // The route: the careless detour after the first point, the wait at the
    // gate on the last point before it, the bay on the last.
    const json& wps = (*component(all.at("ParkingRoute").object, "ParkingRoute"))["fields"]["waypoints"];
    ASSERT_EQ(wps.size(), 5u);
    EXPECT_EQ(wps[1].value("only", ""), "careless");
    EXPECT_EQ(wps[2]["action"], "waitOpen");
    EXPECT_EQ(wps[2]["moving"], "Props/Gate0/Pole");
    EXPECT_EQ(wps[2]["open"], "Props/Gate0/UpperPoint");
    EXPECT_EQ(wps[2]["speed"], 6);
    EXPECT_EQ(wps[3]["speed"], 8);  // a forward leg's default
    EXPECT_EQ(wps[4]["action"], "bay");

    // The descriptor prefab: Level0 unused, then each level's scene and spawn.
    const json& levels = out.prefab["objects"][0];
    EXPECT_EQ(levels["name"], "ParkingLevels");
    ASSERT_EQ(levels["children"].size(), 2u);
    const json& d = levels["children"][1];
    EXPECT_EQ(d["components"][0]["fields"]["SceneName"], "parking/Level1");
    EXPECT_EQ(d["components"][0]["fields"]["Spawnpoint"], "ParkingLevels/Level1/Spawnpoint");
    EXPECT_NEAR(d["children"][0]["position"][2].get<float>(), -14.0f, 1e-4);
    EXPECT_EQ(out.summary[0].props, (std::vector<std::string>{"straight-in bay", "boom gate"}));
    EXPECT_TRUE(out.summary[0].clips);
}

TEST(ParkingCooker, ArcsBecomePointsOnTheCircleAndReverseLegsAreMarked) {
    json level = gateLevel();
    level.erase("gates");
    level.erase("clip");
    level["area"] = {-13, -21, 13, 14};
    level["bay"] = {{"at", {6.3, 3}}, {"heading", 90}, {"kind", "reverse"}};
    level["route"] = json::parse(R"([
      {"forward": [[0, -10], [0, 3]]},
      {"reverse": [{"arc": [6, 3], "radius": 6, "from": 270, "to": 180}, [8.7, 3]], "speed": 3}])");
    const auto all = byPath(cook(level).scenes[0]);
    const json& wps = (*component(all.at("ParkingRoute").object, "ParkingRoute"))["fields"]["waypoints"];
    // 2 forward, then the arc's 10 points (its first is the forward leg's last
    // place but drives the other way, so it stays), then the end.
    ASSERT_EQ(wps.size(), 2u + 10u + 1u);
    for (size_t i = 2; i < 12; ++i) {
        EXPECT_EQ(wps[i]["reverse"], true);
        const float x = wps[i]["position"][0].get<float>() - 6, z = wps[i]["position"][2].get<float>() - 3;
        EXPECT_NEAR(std::sqrt(x * x + z * z), 6.0f, 1e-2) << i;
    }
    EXPECT_NEAR(wps[11]["position"][0].get<float>(), 6, 1e-3);
    EXPECT_NEAR(wps[11]["position"][2].get<float>(), -3, 1e-3);
    EXPECT_FALSE(wps[0].contains("reverse"));
}

TEST(ParkingCooker, LiftsTurntablesAndFlyOversAreWiredForTheirComponents) {
    json level = gateLevel();
    level.erase("clip");
    level.erase("gates");
    level["flyover"] = 2;
    level["lifts"] = json::parse(R"([{"at": [0, -4], "heading": 0, "rise": 3.2}])");
    level["turntables"] = json::parse(R"([{"at": [0, 4], "heading": 90, "radius": 4}])");
    level["route"] = json::parse(R"([{"forward": [[0, -4]]}, {"ride": "Lift0"},
                                     {"forward": [[0, -1]]}, {"turn": "Turntable0"},
                                     {"forward": [[0, 9.5]]}])");
    const auto all = byPath(cook(level).scenes[0]);
    const json* lift = component(all.at("Props/Lift0").object, "ElevatorController");
    ASSERT_NE(lift, nullptr);
    EXPECT_EQ((*lift)["fields"]["finalPoint"], "LiftStops/Lift0Top");
    EXPECT_NEAR(all.at("LiftStops/Lift0Top").object["position"][1].get<float>(), 3.2f, 1e-4);
    ASSERT_EQ((*lift)["fields"]["stripes"].size(), 2u);
    for (const json& s : (*lift)["fields"]["stripes"]) {
        const std::string path = s.get<std::string>().substr(0, s.get<std::string>().find('#'));
        EXPECT_NE(component(all.at(path).object, "textureMoving"), nullptr) << path;
    }
    EXPECT_EQ(all.at("Props/Lift0/ElevatorTrigger").object["tag"], "parkinghurdle");

    const json* table = component(all.at("Props/Turntable0").object, "RotatePlatform");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ((*table)["fields"]["platform"], "Props/Turntable0/Platform");
    const json* press = component(all.at("TurntableCanvas/Turntable0Control").object, "PointerEvents");
    ASSERT_NE(press, nullptr);
    EXPECT_EQ((*press)["fields"]["onPress"][0]["op"], "Click1");
    EXPECT_EQ((*press)["fields"]["onRelease"][0]["op"], "click2");

    const json& script = (*component(all.at("LevelScript").object, "ParkingLevelScript"))["fields"];
    EXPECT_EQ(script["tutorial"], true);
    EXPECT_EQ(script["camAnimateObj2"], "FlyOver/Rig2");
    const json* first = component(all.at("FlyOver/Rig1").object, "PathFollower");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ((*first)["enabled"], false);
    EXPECT_EQ((*first)["fields"]["onEnd"][0]["op"], "CamAnimObj2");
    EXPECT_EQ((*component(all.at("FlyOver/Rig2").object, "PathFollower"))["fields"]["onEnd"][0]["op"],
              "CallSplineEnd");
    EXPECT_TRUE(all.count("FlyOver/Rig1/Mount"));
}

TEST(ParkingCooker, BadDescriptionsNameTheLevelAndTheEntry) {
    struct Case {
        const char* what;
        std::function<void(json&)> change;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"unknown key", [](json& l) { l["colour"] = 1; }, "level 1: unknown key 'colour'"},
        {"chances", [](json& l) { l["chances"] = 12; }, "level 1: chances: 12 is outside 0 to 9"},
        {"place", [](json& l) { l["place"] = "beach"; }, "place: 'beach'"},
        {"missing prop", [](json& l) { l["route"][1] = {{"wait", "Gate3"}}; },
         "route[1]: wait: no prop 'Gate3'"},
        {"wrong prop", [](json& l) { l["route"][1] = {{"ride", "Gate0"}}; },
         "route[1]: ride: 'Gate0' is a gate"},
        {"bay missed", [](json& l) { l["route"][2]["forward"][1] = {0, 2}; },
         "the last point (0, 2) is not in the bay"},
        {"outside", [](json& l) { l["cones"][0] = {40, 0}; }, "cones[0]: (40, 0) is outside the area"},
        {"no room behind", [](json& l) { l["area"][1] = -18; },
         "spawn: less than 7 m of the area behind the car"},
        {"step first", [](json& l) { l["route"].insert(l["route"].begin(), json::object({{"wait", "Gate0"}})); },
         "route[0]: wait: drive to where the car stands first"},
        {"clip after", [](json& l) { l["clip"]["after"] = 5; }, "clip: after: the leg has 2 points"},
        {"gate times", [](json& l) { l["gates"][0]["up"] = 0; }, "gates[0]: up: 0 is outside 2 to 30"},
        {"bay kind", [](json& l) { l["bay"]["kind"] = "diagonal"; }, "bay: kind: 'diagonal'"},
        // The careful drive keeps clear of what it could hit (the careless
        // detour may not): a cone 1.2 m from the line leaves no margin.
        {"too near", [](json& l) { l["cones"][0] = {1.2, -9}; },
         "route: the car comes within 0.2 m of 'Obstacles/Cone0' at (0.0, "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        json level = gateLevel();
        c.change(level);
        const std::string error = errorOf(level);
        EXPECT_THAT(error, HasSubstr(kFile));
        EXPECT_THAT(error, HasSubstr(c.message));
    }
}

#ifdef RR_TEST_CONTENT_DIR
// The game's own levels: 24 or more, chances that never rise, every prop
// kind met alone before it is combined, and each route step wired to a prop.
TEST(ParkingLevels, TheGamesDescriptionCooksIntoLevelsThatTeachBeforeTheyCombine) {
    const parking::CookedParkingLevels out = parking::cookParkingLevelFile(
        std::string(RR_TEST_CONTENT_DIR) + "/parking/levels.json");
    ASSERT_GE(out.scenes.size(), 24u);
    int lastChances = 99;
    std::set<std::string> met;
    std::set<std::string> places;
    bool clipsSome = false;
    for (const auto& s : out.summary) {
        SCOPED_TRACE(s.number);
        EXPECT_LE(s.chances, lastChances) << "chances rise at level " << s.number;
        lastChances = s.chances;
        std::vector<std::string> moving;
        for (const std::string& p : s.props)
            if (p.find("bay") == std::string::npos) moving.push_back(p);
        // A moving prop appears alone the first time.
        for (const std::string& p : moving)
            if (!met.count(p)) {
                EXPECT_EQ(moving.size(), 1u) << p << " is new and combined";
            }
        met.insert(moving.begin(), moving.end());
        places.insert(s.place);
        clipsSome = clipsSome || s.clips;
    }
    for (const char* p : {"boom gate", "rising barrier", "lift", "turntable"}) EXPECT_TRUE(met.count(p)) << p;
    EXPECT_EQ(places, (std::set<std::string>{"carpark", "multistorey", "yard"}));
    EXPECT_EQ(out.summary.back().chances, 0);
    EXPECT_GE(out.summary.front().chances, 4);
    EXPECT_TRUE(clipsSome);

    for (size_t i = 0; i < out.scenes.size(); ++i) {
        SCOPED_TRACE(i + 1);
        const auto all = byPath(out.scenes[i]);
        int targets = 0;
        for (const auto& [path, f] : all) targets += f.object.value("tag", "") == "park";
        EXPECT_EQ(targets, 1);
        // Every look a level draws with is there (a missing one fails the
        // first hit's flash, not the build).
        for (const auto& [path, f] : all)
            if (const json* r = component(f.object, "MeshRenderer"))
                for (const json& m : (*r)["fields"]["materials"]) {
                    const std::string file = std::string(RR_TEST_CONTENT_DIR) + "/materials/" +
                                             m.get<std::string>() + ".material.json";
                    EXPECT_TRUE(std::ifstream(file).good()) << path << ": " << m;
                }
        const json& wps = (*component(all.at("ParkingRoute").object, "ParkingRoute"))["fields"]["waypoints"];
        for (const json& w : wps)
            for (const char* key : {"moving", "open", "control"})
                if (w.contains(key)) {
                    EXPECT_TRUE(all.count(w[key].get<std::string>())) << w;
                }
    }
}
#endif

}  // namespace
}  // namespace rr::test
