#pragma once

// The level cooker: turns the description of the driving levels
// (content/levels/levels.json: for each level a route through the city's
// road graph and the rules along it) into the level scenes and the prefab of
// level descriptors the driving scene places. Road geometry (lanes, junction
// sizes, signal heads) comes from the city description through the city
// cooker, so a level's zones lie on the city's own lanes. The format is in
// docs/levels.md.
//
// Every level scene holds: LevelScript, the city record
// (CityActivationController), the AutopilotRoute, Route (rule zones, junction
// turn checks, the finish zone and beacon, route arrows), Signs (the level's
// sign posts), RoadBlocks (road blocks and road ends), StoppingColliders and
// the camera rig of its introduction.

#include <nlohmann/json.hpp>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/city/CityCooker.h"

namespace rr::levels {

// A description that cannot be cooked; the message names the file, the level
// and the entry ("content/levels/levels.json: level 7: rules[2] 'stop': at:
// 'Q1' is not on the route").
class LevelError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One line of the table of levels (docs/levels.md, the level test).
struct LevelSummary {
    int number = 0;
    std::string name;
    std::string kind;  // normal, tutorial, test, laneTutorial
    std::string route;
    float metres = 0;  // length of the autopilot's drive
    std::vector<std::string> teaches;
};

struct CookedLevels {
    std::vector<nlohmann::json> scenes;  // scenes[i] is level i + 1
    nlohmann::json prefab;               // {"objects": [Levels]}
    std::vector<LevelSummary> summary;
};

// `file` is only used in messages.
CookedLevels cookLevels(const nlohmann::json& description, const std::string& file,
                        const city::CityGraph& city);
// Reads the city and the levels and cooks them; unreadable or malformed
// files are LevelErrors too (the city's own faults come as CityErrors).
CookedLevels cookLevelFiles(const std::filesystem::path& cityFile,
                            const std::filesystem::path& levelsFile);
// Writes <out>/scenes/levels/Level<N>.scene.json and
// <out>/prefabs/levels/Levels.prefab.json (compact JSON).
void writeLevels(const std::filesystem::path& out, const CookedLevels& levels);

}  // namespace rr::levels
