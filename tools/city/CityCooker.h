#pragma once

// The city cooker: turns the compact description of the driving city
// (content/city/city.json: a road graph on a grid, junctions, signs, blocks
// of buildings, props, the canal, the sea and the traffic loops) into the
// prefab the driving scene places (prefabs/city/City.prefab.json). The
// format is in docs/city.md.
//
// The prefab's tree, under the top object (the description's "name"):
//   Ground, Sea
//   CityPartA: Road0..2, Center0..3, Marcador0..5
//   CityPartB: Road0..2, Center0..3, Marcador0..4
//   Canal
//   North, South, East, West: Road, Marcador0..3 (and the side's own blocks)
//   Traffic: traffic1n2GB, traffic3GB, traffic6PlusGB, Paths
// The top object carries the CityPrefebs that lists those sections.

#include <nlohmann/json.hpp>

#include <array>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/common/StillCars.h"

namespace rr::city {

// A description that cannot be cooked; the message names the file and the
// entry ("content/city/city.json: roads[3] 'Harbour': to: no node 'Q7'").
class CityError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Layers the cooked objects use. The traffic cars' sensor rays test the
// default layer (the player's car, buildings) and the traffic layer (other
// traffic cars, signal barriers, no-overtaking markers); the player-side
// rule zones lie on a layer of their own so the rays pass through them.
constexpr int kDefaultLayer = 0;
constexpr int kZoneLayer = 2;
constexpr int kTrafficLayer = 8;
// Triggers that only block the follow camera's view (FollowCamera::viewLayers).
constexpr int kViewLayer = 10;
constexpr int kTrafficSensorMask = (1 << kDefaultLayer) | (1 << kTrafficLayer);

// The road graph of a cooked city, for tools that lay things out on its roads
// (the level cooker): the same numbers the city was built from, so a level's
// zones sit on the city's lanes and name the city's own objects.
struct CityRoad {
    std::string name;
    std::string section;  // the description's section key ("A/road/0")
    std::string from, to;
    std::array<float, 2> a{}, b{};  // plan positions of from and to
    int lanes = 2;
    float laneWidth = 3.5f;
    bool oneWay = false;
    float bicycle = 0;  // width of the bicycle lane at each edge
    float carWidth() const { return lanes * laneWidth; }
    float half() const { return carWidth() / 2 + bicycle; }
};

// A signal head: the traffic on `road` coming into `node` from `comesFrom`
// faces it. `path` is its object from the prefab's top ("City/.../Head2").
struct CitySignalHead {
    std::string node, road, comesFrom, path;
};

struct CityJunction {
    std::string node;
    std::string path;            // "City/CityPartA/Junction_A1"
    std::string section;         // section key the junction surface lies in
    float halfX = 0, halfZ = 0;  // half extents of the junction surface
    bool signals = false;
    bool roundabout = false;
};

struct CityGraph {
    std::string name;  // the top object
    std::map<std::string, std::array<float, 2>> nodes;
    std::vector<CityRoad> roads;
    std::map<std::string, CityJunction> junctions;  // every node with a junction surface
    std::vector<CitySignalHead> heads;
    std::string busFrom, busTo, busSection;           // the bus lane's way; empty without one
    std::map<std::string, std::string> sectionPaths;  // section key -> object path

    // The road joining two nodes (either way), or null.
    const CityRoad* roadBetween(const std::string& a, const std::string& b) const;
    // The head that traffic coming into `node` from `comesFrom` faces, or null.
    const CitySignalHead* headFacing(const std::string& node, const std::string& comesFrom) const;
};

// The kerb corners of the junctions: wherever two arms at right angles meet,
// the corner of the pavement between them. A car that cuts a right turn
// there a little (up to kCornerCut) runs its inside wheels over the pavement
// from a few metres before the corner to about two car lengths past it,
// where a car that turned in early has straightened up in the new road; the
// cookers keep bollards, lamps, posts and benches out of that strip.
struct KerbCorner {
    std::string node;
    std::array<float, 2> at{};    // plan position of the kerb's corner
    std::array<float, 2> into{};  // (+-1, +-1): the pavement lies this way along x and z
};
constexpr float kCornerCut = 1.5f;        // how far over the kerb such a car reaches
constexpr float kCornerCutReach = 12.0f;  // how far along either kerb from the corner
// Posts stand this far in from both kerbs where they would be in a strip.
constexpr float kPostSetbackAtCorner = kCornerCut + 0.5f;

std::vector<KerbCorner> kerbCorners(const CityGraph& graph);
// True when something of plan radius `radius` standing at (x, z) is in the
// strip of some corner.
bool inCornerCut(const std::vector<KerbCorner>& corners, float x, float z, float radius);
// Where a post meant for (x, z) stands: there, or, in a corner's strip, moved
// back to kPostSetbackAtCorner from the kerbs it would be too near.
std::array<float, 2> clearOfCornerCut(const std::vector<KerbCorner>& corners, float x, float z);

// The radius of the raised island of a roundabout junction, and the circle
// the traffic drives round it on.
constexpr float kRoundaboutIsland = 2.2f;

struct CookedCity {
    nlohmann::json prefab;  // {"objects": [the city]}
    CityGraph graph;
    int objects = 0;  // scene objects in the tree, the top one included
    int buildings = 0;
    int trafficCars = 0;
};

// `file` is only used in messages. With `materialsDir`, every material a
// style or the ground names must be a material file there. The traffic cars
// and the parked ones are drawn as copies of the catalogue's `carModels`
// (tools/common/StillCars.h), the traffic turning the models' own wheels, or
// as plain boxes without any; their bodies, colliders, sensors and wheel
// objects are the same either way.
CookedCity cookCity(const nlohmann::json& description, const std::string& file,
                    const std::filesystem::path& materialsDir = {},
                    const std::vector<tools::MovingCarModel>& carModels = {});
// Reads and cooks a description file; unreadable or malformed JSON is a CityError too.
// `carsFile`, when given, is the car catalogue the traffic is drawn from.
CookedCity cookCityFile(const std::filesystem::path& file,
                        const std::filesystem::path& carsFile = {});
// Writes the prefab (compact JSON), making missing folders; throws CityError.
void writePrefab(const std::filesystem::path& file, const CookedCity& city);

}  // namespace rr::city
