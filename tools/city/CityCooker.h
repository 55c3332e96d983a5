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

#include <filesystem>
#include <stdexcept>
#include <string>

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
constexpr int kTrafficSensorMask = (1 << kDefaultLayer) | (1 << kTrafficLayer);

struct CookedCity {
    nlohmann::json prefab;  // {"objects": [the city]}
    int objects = 0;        // scene objects in the tree, the top one included
    int buildings = 0;
    int trafficCars = 0;
};

// `file` is only used in messages.
CookedCity cookCity(const nlohmann::json& description, const std::string& file);
// Reads and cooks a description file; unreadable or malformed JSON is a CityError too.
CookedCity cookCityFile(const std::filesystem::path& file);
// Writes the prefab (compact JSON), making missing folders; throws CityError.
void writePrefab(const std::filesystem::path& file, const CookedCity& city);

}  // namespace rr::city
