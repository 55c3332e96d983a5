// The city cooker on small descriptions: the tree and the CityPrefebs lists
// it writes, the signalled junction, the traffic loops, and the messages for
// descriptions it cannot cook.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "tools/city/CityCooker.h"
#include "tests/tools/StillCarsTestSupport.h"

namespace rr::test {
namespace {

using nlohmann::json;
using testing::HasSubstr;
using namespace rr::city;

// Cooks small city descriptions held in memory and checks the prefab tree that comes back. The
// fixtures feed cookCity, and the tests then follow the path strings in the cooked fields through
// find, component and expectResolves, so a reference counts only if it leads to a real object. The
// failure tests spoil a copy of the smaller fixture and read the CityError it raises. The constant
// is the name those messages must begin with.
constexpr const char* kFile = "fixture/city.json";

// Two roads meeting at one signalled corner: R1 runs east into J, R2 north out of it.
json tinyCity() {
    // Several tests depend on these numbers and on the order of the lists. R1 is 100 m long, so a
    // sign at 30 lies on it and one at 150 does not. R1 is roads[0] and R2 is roads[1], which is
    // how the error messages name them. Coordinates are x, then z.
    return json::parse(R"({
      "name": "City",
      "ground": {"min": [-150, -150], "max": [150, 150]},
      "nodes": {"W": [-100, 0], "J": [0, 0], "N": [0, 100]},
      "roads": [
        {"name": "R1", "section": "A/road/0", "from": "W", "to": "J", "lamps": 30},
        {"name": "R2", "section": "north/road", "from": "J", "to": "N", "trees": 20}
      ],
      "junctions": [{"node": "J", "signals": true}],
      "styles": {"houses": {"materials": ["city/cream"]}},
      "blocks": [{"section": "A/centre/1", "rect": [-100, 0, 0, 100], "style": "houses"}],
      "signs": [{"section": "A/marker/2", "road": "R1", "at": 30, "sign": "stop"}]
    })");
}

// Finds an object by path from the top object ("City/CityPartA/Road0").
const json* find(const json& top, const std::string& path) {
    // Takes one name per turn. For "City/CityPartA/Road0", "City" must be the top object itself,
    // "CityPartA" is looked up in its children and "Road0" in the children of that. The result
    // points into the caller's tree, so the tree must outlive it. It is null as soon as a name is
    // not found.
    size_t start = 0;
    const json* at = nullptr;
    while (start <= path.size()) {
        const size_t slash = path.find('/', start);
        // With no slash left, npos as the length takes the rest of the path, which is the last
        // name.
        const std::string name =
            path.substr(start, slash == std::string::npos ? slash : slash - start);
        // A null position marks the first name, which is compared with the top object and not with
        // its children.
        if (!at) {
            if (top["name"] != name) return nullptr;
            at = &top;
        } else {
            // The loop runs on after a match, so among siblings of the same name the last one is
            // taken.
            const json* next = nullptr;
            if (auto kids = at->find("children"); kids != at->end())
                for (const json& c : *kids)
                    if (c["name"] == name) next = &c;
            if (!next) return nullptr;
            at = next;
        }
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return at;
}

// Gives the first component of the type, or null both when the object has no component list and
// when the list lacks the type. The pointer is into the object passed in.
const json* component(const json& object, const std::string& type) {
    auto list = object.find("components");
    if (list == object.end()) return nullptr;
    for (const json& c : *list)
        if (c["type"] == type) return &c;
    return nullptr;
}

// "Path#Type" or a path: the object must exist (and carry the type).
void expectResolves(const json& top, const json& ref) {
    // An ASSERT leaves only this helper, not the test that called it. The failure is recorded and
    // the caller goes on with its next line.
    ASSERT_TRUE(ref.is_string()) << ref;
    const std::string s = ref.get<std::string>();
    const size_t hash = s.find('#');
    // Without a '#' the position is npos, and substr then gives the whole string as the path.
    const json* o = find(top, s.substr(0, hash));
    ASSERT_NE(o, nullptr) << s;
    if (hash != std::string::npos) {
        EXPECT_NE(component(*o, s.substr(hash + 1)), nullptr) << s;
    }
}

// Visits the object first and then each subtree in order, so the starting object is part of any
// count made with it.
void walk(const json& o, const std::function<void(const json&)>& f) {
    f(o);
    if (auto kids = o.find("children"); kids != o.end())
        for (const json& c : *kids) walk(c, f);
}

TEST(CityCookerTest, TheSectionsAndTheirListsAreTheOnesCityPrefebsHolds) {
    const CookedCity city = cookCity(tinyCity(), kFile);
    const json& top = city.prefab["objects"][0];
    // Every reference starts at the name of the top object, and the tests search only objects[0],
    // so there must be just this one root.
    EXPECT_EQ(city.prefab["objects"].size(), 1u);
    const json* cp = component(top, "CityPrefebs");
    ASSERT_NE(cp, nullptr);
    const json& f = (*cp)["fields"];

    // The sizes are exact. This description fills only a few sections, yet the lists keep their
    // full length and each entry must still lead to an object, so empty sections are written too.
    const std::pair<const char*, size_t> lists[] = {
        {"cityPartARoad", 3}, {"cityPartACenters", 4}, {"cityPartAMarcadors", 6},
        {"cityPartBRoad", 3}, {"cityPartBCenters", 4}, {"cityPartBMarcadors", 5},
        {"northMarcador", 4}, {"southMarcador", 4},    {"eastMarcador", 4},
        {"westMarcador", 4}};
    for (const auto& [field, size] : lists) {
        ASSERT_TRUE(f[field].is_array()) << field;
        EXPECT_EQ(f[field].size(), size) << field;
        for (const json& ref : f[field]) expectResolves(top, ref);
    }
    // These fields hold one reference each instead of a list. A null here fails the string check
    // in expectResolves.
    for (const char* field : {"Sea", "cityPartA", "cityPartB", "canal", "north", "northRoad",
                              "south", "southRoad", "east", "eastRoad", "west", "westRoad"})
        expectResolves(top, f[field]);
    // The position in a list is the section's number: entry 0 is Road0 and entry 3 is Center3.
    // Reordering a list would break this even if every reference still resolved.
    EXPECT_EQ(f["cityPartARoad"][0], "City/CityPartA/Road0");
    EXPECT_EQ(f["cityPartACenters"][3], "City/CityPartA/Center3");
    EXPECT_EQ(f["northRoad"], "City/North/Road");
    EXPECT_EQ(f["bicycleMaterial"], "driving/bicycle_lane");
    EXPECT_EQ(f["busMaterial"], "driving/bus_lane");
    // No bus or bicycle lanes in this description.
    EXPECT_TRUE(f["busTrack"].is_null());
    // A missing single track is null, while a missing set of tracks is an empty list.
    EXPECT_TRUE(f["bicycleTracks"].empty());

    // What the description put where.
    EXPECT_NE(find(top, "City/CityPartA/Road0/R1/Surface"), nullptr);
    // Lamps and trees hang under the road that asked for them: R1 has "lamps" and R2 has "trees".
    // The section key picks the parent, so "A/road/0" becomes CityPartA/Road0, and the block with
    // no name of its own becomes Block0.
    EXPECT_NE(find(top, "City/CityPartA/Road0/R1/Lamps"), nullptr);
    EXPECT_NE(find(top, "City/North/Road/R2/Trees"), nullptr);
    EXPECT_NE(find(top, "City/CityPartA/Center1/Block0/Buildings"), nullptr);
    EXPECT_NE(find(top, "City/CityPartA/Marcador2/Sign_stop/Face"), nullptr);
    // Tree shadows go to the section's own group, switched by its GraphicController.
    const json* road = find(top, "City/North/Road");
    const json* gc = component(*road, "GraphicController");
    ASSERT_NE(gc, nullptr);
    EXPECT_EQ((*gc)["fields"]["treeShadow"], "City/North/Road/TreeShadows");
    // The default empty array turns a group without a "children" key into a failed expectation
    // instead of an exception.
    EXPECT_FALSE(
        find(top, "City/North/Road/TreeShadows")->value("children", json::array()).empty());
    // The three traffic groups must exist even though this description has no traffic at all.
    for (const char* g : {"traffic1n2GB", "traffic3GB", "traffic6PlusGB"})
        EXPECT_NE(find(top, std::string("City/Traffic/") + g), nullptr) << g;

    // The cooker's own count must equal a walk over the finished tree, with the top object counted
    // as one.
    int objects = 0;
    walk(top, [&](const json&) { ++objects; });
    EXPECT_EQ(objects, city.objects);
    // The same description always cooks to the same city.
    EXPECT_EQ(cookCity(tinyCity(), kFile).prefab, city.prefab);
}

TEST(CityCookerTest, ASignalledJunctionHasAHeadPerIncomingRoadWithLampsBarrierAndZones) {
    // This is a copy, not a reference: the cooked city is a temporary that dies at the end of the
    // statement, and the pointers from find must stay valid for the whole test.
    const json top = cookCity(tinyCity(), kFile).prefab["objects"][0];
    // The junction belongs to the section of its first road.
    const json* junction = find(top, "City/CityPartA/Road0/Junction_J");
    ASSERT_NE(junction, nullptr);
    const json* tj = component(*junction, "TrafficJunction");
    ASSERT_NE(tj, nullptr);
    const json& heads = (*tj)["fields"]["signals"];
    // Both roads are two-way, so both carry traffic in: the north arm first.
    ASSERT_EQ(heads.size(), 2u);
    EXPECT_EQ(heads[0], "City/CityPartA/Road0/Junction_J/Head0#TrafficSignals");
    for (const json& ref : heads) {
        expectResolves(top, ref);
        // Cutting the reference at '#' leaves the path of the head, which is the base for the zone
        // paths checked below.
        const std::string path = ref.get<std::string>().substr(0, ref.get<std::string>().find('#'));
        const json& head = *find(top, path);
        const json& f = (*component(head, "TrafficSignals"))["fields"];
        for (const char* colour : {"red", "yellow", "green"}) {
            ASSERT_EQ(f[colour].size(), 2u) << colour;  // over the lanes and on the pole
            for (const json& lamp : f[colour]) {
                expectResolves(top, lamp);
                // The lamp reference goes to find whole, so it must be a bare path without a
                // "#Type" ending. The same holds for trafficCollider below.
                const json& renderer =
                    *component(*find(top, lamp.get<std::string>()), "MeshRenderer");
                // Each lamp is lit through its own material instance.
                EXPECT_EQ(renderer["fields"]["materialInstances"], true);
            }
        }
        for (const char* field : {"trafficCollider", "playerCollider", "SGR", "CS"})
            expectResolves(top, f[field]);
        // These two name a component as well as an object, so the zone objects must carry exactly
        // these script types.
        EXPECT_EQ(f["SGR"], path + "/PlayerZones/signal_rule_decision#SignalGreenRed");
        EXPECT_EQ(f["CS"], path + "/PlayerZones/current_signal#CurrentSignalScript");

        const json& barrier = *find(top, f["trafficCollider"].get<std::string>());
        EXPECT_EQ(barrier["tag"], "traffic");
        EXPECT_EQ(barrier["layer"], kTrafficLayer);
        EXPECT_EQ((*component(barrier, "BoxCollider"))["fields"]["isTrigger"], true);
        for (const char* zone :
             {"current_signal", "signal_rule_back", "signal_rule_decision", "signal_rule_front"}) {
            const json* z = find(top, path + "/PlayerZones/" + zone);
            ASSERT_NE(z, nullptr) << zone;
            EXPECT_EQ((*z)["tag"], "sign") << zone;
            // Off the traffic sensors' layers, so their rays pass through.
            EXPECT_EQ((*z)["layer"], kZoneLayer) << zone;
            // Layer n is bit 1 << n of the mask, so this bit has to be clear for the sensors to
            // miss the zones.
            EXPECT_FALSE(kTrafficSensorMask & (1 << kZoneLayer));
            EXPECT_EQ((*component(*z, "BoxCollider"))["fields"]["isTrigger"], true) << zone;
        }
    }
    // Zebra crossings and stop lines where the roads meet the signals.
    EXPECT_NE(find(top, "City/CityPartA/Road0/R1/ZebraEnd"), nullptr);
    // The end of the road that touches J decides the name: J is the "to" of R1, giving ZebraEnd,
    // and the "from" of R2, giving ZebraStart.
    EXPECT_NE(find(top, "City/North/Road/R2/ZebraStart"), nullptr);
}

// A one-way loop round a square, to see the traffic cars and their path.
json squareWithTraffic() {
    // The route SW, NW, NE, SE runs each road from its "to" back to its "from", so the cars use
    // the lanes against the direction in which the roads are written. The last leg, SE to SW, is
    // not listed and follows from closing the loop.
    json d = json::parse(R"({
      "ground": {"min": [-150, -150], "max": [150, 150]},
      "nodes": {"SW": [-100, -100], "SE": [100, -100], "NE": [100, 100], "NW": [-100, 100]},
      "roads": [
        {"name": "S", "section": "south/road", "from": "SW", "to": "SE", "lanes": 4},
        {"name": "E", "section": "east/road", "from": "SE", "to": "NE", "bicycleLanes": 1.5},
        {"name": "N", "section": "north/road", "from": "NE", "to": "NW"},
        {"name": "W", "section": "west/road", "from": "NW", "to": "SW"}
      ],
      "busLane": {"from": "SW", "to": "SE", "section": "south/road"},
      "traffic": [{"name": "Round", "group": "traffic3GB", "route": ["SW", "NW", "NE", "SE"],
                   "cars": 3, "speed": 6, "noOvertaking": [[10, 60]]}]
    })");
    return d;
}

TEST(CityCookerTest, TrafficCarsFollowAClosedPathInTheirRightHandLane) {
    const CookedCity city = cookCity(squareWithTraffic(), kFile);
    const json& top = city.prefab["objects"][0];
    EXPECT_EQ(city.trafficCars, 3);
    const json* group = find(top, "City/Traffic/traffic3GB");
    ASSERT_NE(group, nullptr);
    ASSERT_EQ((*group)["children"].size(), 3u);

    // The cars share this one path object, which stands apart from them under Paths and is named
    // after the traffic entry.
    const json& spline =
        (*component(*find(top, "City/Traffic/Paths/Round"), "SplinePath"))["fields"];
    EXPECT_EQ(spline["closed"], true);
    // Going north up the west road (x = -100), the right-hand lane is east of
    // the centre line; going east along the north road (z = 100), south of it.
    bool westLeg = false, northLeg = false;
    // Only points more than 14 m short of the corners (100 - 86) are checked, as the path leaves
    // the straight lane line where it turns. On the west road x must be -100 + 1.75 = -98.25, and
    // on the north road z must be 100 - 1.75 = 98.25.
    for (const json& p : spline["points"]) {
        const float x = p[0], z = p[2];
        if (x < 0 && std::fabs(z) < 86) {
            EXPECT_NEAR(x, -100 + 1.75f, 0.01f);
            westLeg = true;
        }
        if (std::fabs(x) < 86 && z > 0) {
            EXPECT_NEAR(z, 100 - 1.75f, 0.01f);
            northLeg = true;
        }
    }
    // Without these flags a path with no points on the straights would pass, since the loop would
    // have checked nothing.
    EXPECT_TRUE(westLeg && northLeg);

    for (const json& car : (*group)["children"]) {
        EXPECT_EQ(car["tag"], "traffic");
        EXPECT_EQ(car["layer"], kTrafficLayer);
        const json& follower = (*component(car, "PathFollower"))["fields"];
        EXPECT_EQ(follower["path"], "City/Traffic/Paths/Round#SplinePath");
        const json& tc = (*component(car, "TrafficController"))["fields"];
        EXPECT_EQ(tc["layer"], kTrafficSensorMask);
        EXPECT_EQ(tc["carSpeed"], 6.0);
        EXPECT_EQ(tc["Wheel"].size(), 4u);
        EXPECT_EQ(tc["brakeLights"].size(), 2u);
        for (const char* f : {"LeftRaycastPosition", "RightRaycastPosition", "overTakingColliders"})
            expectResolves(top, tc[f]);
        for (const json& ref : tc["Wheel"]) expectResolves(top, ref);
        for (const json& ref : tc["brakeLights"]) {
            expectResolves(top, ref);
            EXPECT_EQ((*find(top, ref.get<std::string>()))["active"],
                      false);  // lit only when stopped
        }
        // The no-overtaking zones are off until a marker switches them on.
        const json& over = *find(top, tc["overTakingColliders"].get<std::string>());
        // The collider group itself is inactive, and its two zones are found by adding their names
        // to the group's path, so this reference too must be a bare path.
        EXPECT_EQ(over["active"], false);
        EXPECT_NE(
            find(top, tc["overTakingColliders"].get<std::string>() + "/no_overtaking_col_back"),
            nullptr);
        EXPECT_NE(
            find(top, tc["overTakingColliders"].get<std::string>() + "/no_overtaking_col_front"),
            nullptr);
    }
    const json* markers = find(top, "City/Traffic/Markers/Round");
    ASSERT_NE(markers, nullptr);
    // The single range [10, 60] makes two markers, with the one that switches the zones on before
    // the one that switches them off.
    ASSERT_EQ((*markers)["children"].size(), 2u);
    EXPECT_EQ((*markers)["children"][0]["name"], "noOverTakingON");
    EXPECT_EQ((*markers)["children"][1]["name"], "noOverTakingOFF");
    EXPECT_EQ((*markers)["children"][0]["tag"], "traffic");

    // The lanes that the level script paints: one bus track, a bicycle track per edge of E.
    const json& f = (*component(top, "CityPrefebs"))["fields"];
    // The bus track is a single reference to a renderer, whereas the bicycle lane on E gives two
    // entries in a list.
    EXPECT_EQ(f["busTrack"], "City/South/Road/BusTrack#MeshRenderer");
    ASSERT_EQ(f["bicycleTracks"].size(), 2u);
    for (const json& ref : f["bicycleTracks"]) expectResolves(top, ref);
    expectResolves(top, f["busTrack"]);
}

// One spoiled description: what labels the failure output, change edits a fresh copy of the small
// city, and every string in message must occur in the error text.
struct BadCase {
    const char* what;
    std::function<void(json&)> change;
    std::vector<std::string> message;  // all of these, after the file name
};

// Traffic in catalogue cars: only what is drawn changes (the bodies'
// colliders, the sensors, the wheels the controller turns and where every
// car starts stay), the cars differ from one another, and each turns its
// model's own wheels where the model has them.
TEST(CityCookerTest, TrafficDrivesCatalogueCarsOnTheBoxesBodies) {
    // There are as many models as cars, so each can be used once. Only the Estate gets its own
    // scale and a moved rear left wheel, which shows whether the values are read from the right
    // model.
    std::vector<rr::tools::MovingCarModel> models = {{"Compact"}, {"Estate"}, {"Van"}};
    models[1].scale = 0.9f;
    models[1].wheelAt[2] = {-0.7f, 0.3f, -1.5f};
    const CookedCity boxes = cookCity(squareWithTraffic(), kFile);
    const CookedCity cars = cookCity(squareWithTraffic(), kFile, {}, models);
    // The same description is cooked with and without models, and the two trees must be equal once
    // the drawing is left out.
    EXPECT_EQ(withoutDrawing(cars.prefab["objects"][0]), withoutDrawing(boxes.prefab["objects"][0]));
    const json* group = find(cars.prefab["objects"][0], "City/Traffic/traffic3GB");
    ASSERT_NE(group, nullptr);
    std::set<std::string> seen;
    for (const json& car : (*group)["children"]) {
        const json* model = nullptr;
        // Indexes the children by name, so their order does not matter. Looking up a name that is
        // absent gives a null pointer, which the ASSERTs below catch before it is used.
        std::map<std::string, const json*> parts;
        for (const json& c : car["children"]) parts[c["name"]] = &c;
        model = parts["Model"];
        ASSERT_NE(model, nullptr);
        const std::string prefab = (*model)["prefab"];
        seen.insert(prefab);
        // rfind with position 0 can match only at the start, so this tests for a prefix.
        ASSERT_EQ(prefab.rfind("cars/traffic/", 0), 0u) << "the copy without road wheels";
        const rr::tools::MovingCarModel& m =
            *std::find_if(models.begin(), models.end(),
                          [&](const auto& x) { return prefab == "cars/traffic/" + x.name; });
        // The order matches the index of wheelAt: front left, front right, rear left, rear right.
        // Even numbers are therefore the left side.
        const char* names[] = {"WheelFL", "WheelFR", "WheelRL", "WheelRR"};
        for (size_t w = 0; w < 4; ++w) {
            SCOPED_TRACE(names[w]);
            const json* wheel = parts[names[w]];
            ASSERT_NE(wheel, nullptr);
            // Only z is shifted. For the Estate's rear left wheel at (-0.7, 0.3, -1.5) the
            // expected place is (-0.7, 0.3, -3.8).
            for (int a = 0; a < 3; ++a)
                EXPECT_NEAR((*wheel)["position"][a].get<double>(),
                            m.wheelAt[w][static_cast<size_t>(a)] + (a == 2 ? -2.3 : 0.0), 1e-3)
                    << "on the model's own wheel, the model 2.3 m behind the bumper";
            const json& tyre = (*wheel)["children"][0];
            EXPECT_EQ((*component(tyre, "MeshFilter"))["fields"]["mesh"],
                      "cars/" + m.name + "/traffic_wheel");
            // A tyre with no "scale" key counts as scale 1.
            EXPECT_NEAR(tyre.value("scale", json::array({1, 1, 1}))[0].get<double>(), m.scale, 1e-6);
            EXPECT_EQ(tyre.contains("rotation"), w % 2 == 0) << "the left ones face out, turned";
        }
        const json& controller = (*component(car, "TrafficController"))["fields"];
        // The controller's front wheels must be the first two entries of its Wheel list, in the
        // same order.
        EXPECT_EQ(controller["frontWheels"],
                  json::array({controller["Wheel"][0], controller["Wheel"][1]}));
        EXPECT_NEAR((*model)["position"][2].get<double>(), -2.3, 1e-6)
            << "the model's middle on the body's, the front at the bumper";
        const std::string paint = (*model)["set"]["Body/Paint#MeshRenderer.materials"][0];
        EXPECT_EQ(paint.find("red"), std::string::npos) << "the player's car is the red one";
    }
    // Three cars and three different prefabs mean that no model was used twice.
    EXPECT_EQ(seen.size(), 3u);
}

TEST(CityCookerTest, ABadDescriptionIsAnErrorNamingTheFileAndTheEntry) {
    const BadCase cases[] = {
        {"unknown node",
         [](json& d) { d["roads"][1]["to"] = "Q7"; },
         {"roads[1] 'R2'", "to: no node 'Q7'"}},
        {"diagonal road",
         [](json& d) {
             // From J at (0, 0) to (30, 100) both coordinates change, so R2 no longer follows an
             // axis.
             d["nodes"]["N"] = {30, 100};
         },
         {"roads[1] 'R2'", "neither east-west nor north-south"}},
        {"unknown section",
         [](json& d) { d["roads"][0]["section"] = "A/road/3"; },
         {"roads[0] 'R1'", "no section 'A/road/3'"}},
        {"unknown key",
         [](json& d) { d["roads"][0]["lane"] = 2; },
         {"roads[0]", "unknown key 'lane'"}},
        {"odd lanes both ways",
         [](json& d) { d["roads"][0]["lanes"] = 3; },
         {"roads[0] 'R1'", "even number of lanes"}},
        {"signals where nothing crosses",
         [](json& d) {
             // R2 now continues R1 in a straight line eastwards, so J joins two roads but has no
             // crossing to signal.
             d["nodes"]["E"] = {100, 0};
             d["roads"][1] = {{"name", "R2"}, {"section", "A/road/1"}, {"from", "J"}, {"to", "E"}};
         },
         {"junctions[0] 'J'", "needs roads crossing"}},
        {"roads crossing without a node",
         [](json& d) {
             // R3 runs along x = -50 from z = -50 to 50 and cuts R1 at (-50, 0), where no node is
             // declared.
             d["nodes"]["S"] = {-50, -50};
             d["nodes"]["T"] = {-50, 50};
             d["roads"].push_back(
                 {{"name", "R3"}, {"section", "A/road/2"}, {"from", "S"}, {"to", "T"}});
         },
         {"roads[2] 'R3'", "meets road 'R1'"}},
        {"unknown sign",
         [](json& d) { d["signs"][0]["sign"] = "give_way"; },
         {"signs[0] 'give_way'", "no sign 'give_way'"}},
        {"sign off the road",
         [](json& d) { d["signs"][0]["at"] = 150; },
         {"signs[0] 'stop'", "at: 150 m is not on road 'R1'"}},
        {"prop where a car cutting the corner runs over the kerb",
         [](json& d) {
             // The bin stands 5 m west and 5 m north of J, in the corner between the arms of R1
             // and R2.
             d["props"] = json::array(
                 {{{"section", "A/marker/0"}, {"kind", "bin"}, {"at", {-5, 5}}}});
         },
         {"props[0] 'bin'", "by the corner of junction 'J'"}},
        {"unknown style",
         [](json& d) { d["blocks"][0]["style"] = "castle"; },
         {"blocks[0] 'Block0'", "no style 'castle'"}},
        {"route without a road",
         [](json& d) {
             // A route is a loop, so the missing road is the closing leg from N back to W.
             d["traffic"] = json::array(
                 {{{"name", "Loop"}, {"group", "traffic3GB"}, {"route", {"W", "J", "N"}}}});
         },
         {"traffic[0] 'Loop'", "no road", "from 'N' to 'W'"}},
        {"unknown traffic group",
         [](json& d) {
             // This route has the same gap as the one before, yet the message must be about the
             // group, so the group has to be checked before the legs.
             d["traffic"] = json::array(
                 {{{"name", "Loop"}, {"group", "traffic9GB"}, {"route", {"W", "J", "N"}}}});
         },
         {"traffic[0] 'Loop'", "no group 'traffic9GB'"}},
    };
    for (const BadCase& c : cases) {
        // Each case starts from a new copy, so one change cannot hide or cause the error of the
        // next.
        json d = tinyCity();
        c.change(d);
        try {
            cookCity(d, kFile);
            // ADD_FAILURE records the failure without leaving the test, so the remaining cases
            // still run.
            ADD_FAILURE() << c.what << ": cooked";
        } catch (const CityError& e) {
            EXPECT_THAT(e.what(), testing::StartsWith(std::string(kFile) + ": ")) << c.what;
            for (const std::string& part : c.message)
                EXPECT_THAT(e.what(), HasSubstr(part)) << c.what;
        }
    }
}

TEST(CityCookerTest, AMaterialWithNoFileIsAnErrorNamingTheStyle) {
    const std::filesystem::path materials =
        std::filesystem::path(RR_TEST_CONTENT_DIR) / "materials";
    // Giving the materials folder turns on the check of names against files. The unspoiled city
    // has to pass first, so that the errors below come from the changed names alone.
    EXPECT_NO_THROW(cookCity(tinyCity(), kFile, materials));
    json d = tinyCity();
    // The first material is good and the second is not, so the check must go through the whole
    // list.
    d["styles"]["houses"]["materials"] = json::array({"city/cream", "city/brikc"});
    EXPECT_THAT([&] { cookCity(d, kFile, materials); },
                testing::ThrowsMessage<CityError>(
                    testing::AllOf(HasSubstr("houses"), HasSubstr("no material 'city/brikc'"))));
    // Starts again from the fixture, as the bad style left in the old copy could raise its own
    // error first.
    d = tinyCity();
    d["ground"]["material"] = "city/nowhere";
    EXPECT_THAT([&] { cookCity(d, kFile, materials); },
                testing::ThrowsMessage<CityError>(HasSubstr("no material 'city/nowhere'")));
}

TEST(CityCookerTest, AnUnreadableFileIsNamed) {
    EXPECT_THAT(
        [] { cookCityFile("/nonexistent/city.json"); },
        testing::ThrowsMessage<CityError>(HasSubstr("/nonexistent/city.json: cannot be read")));
}

}  // namespace
}  // namespace rr::test
