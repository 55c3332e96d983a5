#pragma once

// The parking level cooker: turns the description of the parking levels
// (content/parking/levels.json: for each level its place, the bay, the
// obstacles, the moving props and the autopilot's legs) into one scene per
// level and the prefab of level descriptors the parking scene places. The
// format is in docs/parking_levels.md.
//
// Every level scene holds: LevelScript (ParkingLevelScript), Bay (the
// ParkingArea with its lines, the "park" target and the bay marker), Place
// (the walls, parked cars, pillars and decks that make it a car park, a
// multi-storey or a yard), Obstacles (cones and walls of the level), Props
// (gates, barriers, lifts, turntables), CrashPoints (where the crash marker
// of each obstacle goes), ParkingRoute (the autopilot's legs) and, for a
// fly-over, FlyOver (its camera rigs and paths).

#include <nlohmann/json.hpp>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace rr::parking {

// A description that cannot be cooked; the message names the file, the level
// and the entry ("content/parking/levels.json: level 7: gates[0]: up: 0 is
// outside 2 to 30").
class ParkingLevelError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One line of the table of levels (docs/parking_levels.md, the level test).
struct ParkingLevelSummary {
    int number = 0;
    std::string name;
    std::string place;
    int chances = 0;
    bool flyOver = false;
    std::vector<std::string> props;  // "straight-in bay", "boom gate", ...
    float metres = 0;                // length of the autopilot's legs
    bool clips = false;              // the careless drive clips an obstacle
};

struct CookedParkingLevels {
    std::vector<nlohmann::json> scenes;  // scenes[i] is level i + 1
    nlohmann::json prefab;               // {"objects": [ParkingLevels]}
    std::vector<ParkingLevelSummary> summary;
};

// `file` is only used in messages. The parked cars are still copies of the
// catalogue's `carModels` (tools/common/StillCars.h), or plain boxes without
// any; either way their colliders are the same.
CookedParkingLevels cookParkingLevels(const nlohmann::json& description, const std::string& file,
                                      const std::vector<std::string>& carModels = {});
// Reads and cooks; an unreadable or malformed file is a ParkingLevelError too.
// `carsFile`, when given, is the car catalogue the parked cars are copies of.
CookedParkingLevels cookParkingLevelFile(const std::filesystem::path& levelsFile,
                                         const std::filesystem::path& carsFile = {});
// Writes <out>/scenes/parking/Level<N>.scene.json and
// <out>/prefabs/parking/ParkingLevels.prefab.json (compact JSON).
void writeParkingLevels(const std::filesystem::path& out, const CookedParkingLevels& levels);

}  // namespace rr::parking
