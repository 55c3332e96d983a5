/*
 * Ties a level to the shared city in two steps. In awake() it fills the level script's empty
 * traffic lists with groups found in the city; in start() it asks the city to switch its sections.
 * The flags are plain data here: the city reads them back through its own reference to this
 * component.
 */
#include "game/world/CityActivationController.h"

#include <utility>

#include "engine/core/World.h"
#include "game/driving/LevelScript.h"
#include "game/world/CityPrefebs.h"

namespace rr {

// Each path is paired with a pointer to the level script's own list, so the push below changes the
// script itself. A list that already has entries is left alone, and a group the city lacks is
// skipped, leaving that list empty.
void CityActivationController::awake() {
    CityPrefebs* city = world().findObjectOfType<CityPrefebs>();
    LevelScript* level = world().findObjectOfType<LevelScript>();
    if (!city || !level) return;
    const std::pair<const char*, std::vector<Ref<SceneObject>>*> groups[] = {
        {"Traffic/traffic1n2GB", &level->traffic1n2GB},
        {"Traffic/traffic3GB", &level->traffic3GB},
        {"Traffic/traffic6PlusGB", &level->traffic6PlusGB}};
    for (const auto& [path, list] : groups)
        if (list->empty())
            if (SceneObject* group = city->object().find(path))
                list->push_back(Ref<SceneObject>(group));
}

void CityActivationController::start() {
    // Nothing is passed to the city: ActivateTheCity() searches the world for this record itself.
    CP = Ref<CityPrefebs>(world().findObjectOfType<CityPrefebs>());
    if (CityPrefebs* city = CP.get()) city->ActivateTheCity();
}

void CityActivationController::describe(TypeBuilder<CityActivationController>& t) {
    using C = CityActivationController;
    // CityPrefebs.cpp repeats the names of the list fields in its warnings, so rename them in both
    // places.
    t.field("boolCityPartA", &C::boolCityPartA)
        .field("boolCityPartARoad", &C::boolCityPartARoad)
        .field("boolCityPartACenters", &C::boolCityPartACenters)
        .field("boolCityPartAMarcadors", &C::boolCityPartAMarcadors)
        .field("boolCityPartB", &C::boolCityPartB)
        .field("boolCityPartBRoad", &C::boolCityPartBRoad)
        .field("boolCityPartBCenters", &C::boolCityPartBCenters)
        .field("boolCityPartBMarcadors", &C::boolCityPartBMarcadors)
        .field("boolCanal", &C::boolCanal)
        .field("boolNorth", &C::boolNorth)
        .field("boolNorthRoad", &C::boolNorthRoad)
        .field("boolNorthMarcador", &C::boolNorthMarcador)
        .field("boolSouth", &C::boolSouth)
        .field("boolSouthRoad", &C::boolSouthRoad)
        .field("boolSouthMarcador", &C::boolSouthMarcador)
        .field("boolEast", &C::boolEast)
        .field("boolEastRoad", &C::boolEastRoad)
        .field("boolEastMarcador", &C::boolEastMarcador)
        .field("boolWest", &C::boolWest)
        .field("boolWestRoad", &C::boolWestRoad)
        .field("boolWestMarcador", &C::boolWestMarcador)
        .field("CP", &C::CP);
}

}  // namespace rr
