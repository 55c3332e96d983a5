#pragma once

#include <vector>

#include "engine/core/SceneObject.h"

namespace rr {

class CityPrefebs;

// A driving level's record of the city sections it uses: which parts, sides,
// roads, centres and markers are on. Entry i of a list governs entry i of the
// city's list of the same name. When the level scene starts it hands itself
// to the city, which switches its sections once.
class CityActivationController : public Component {
public:
    bool boolCityPartA = false;
    std::vector<bool> boolCityPartARoad = std::vector<bool>(3, false);
    std::vector<bool> boolCityPartACenters = std::vector<bool>(4, false);
    std::vector<bool> boolCityPartAMarcadors = std::vector<bool>(6, false);
    bool boolCityPartB = false;
    std::vector<bool> boolCityPartBRoad = std::vector<bool>(3, false);
    std::vector<bool> boolCityPartBCenters = std::vector<bool>(4, false);
    std::vector<bool> boolCityPartBMarcadors = std::vector<bool>(5, false);
    bool boolCanal = false;  // only looked at when part B is used
    bool boolNorth = false;
    bool boolNorthRoad = false;
    std::vector<bool> boolNorthMarcador = std::vector<bool>(4, false);
    bool boolSouth = false;
    bool boolSouthRoad = false;
    std::vector<bool> boolSouthMarcador = std::vector<bool>(4, false);
    bool boolEast = false;
    bool boolEastRoad = false;
    std::vector<bool> boolEastMarcador = std::vector<bool>(4, false);
    bool boolWest = false;
    bool boolWestRoad = false;
    std::vector<bool> boolWestMarcador = std::vector<bool>(4, false);
    Ref<CityPrefebs> CP;

    // A level script that lists no traffic takes the city's groups (the
    // city lives in the driving scene, which a level's file cannot name),
    // before anything starts.
    void awake() override;
    // Finds the city and has it apply this record. A level without a city
    // (a test track) does nothing.
    void start() override;

    static void describe(TypeBuilder<CityActivationController>& t);
};

}  // namespace rr
