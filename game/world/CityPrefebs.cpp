/*
 * Switches the city's sections on and off from the flags in the level's record. ActivateTheCity()
 * finds the record and stores it in CAC, which the section methods then read, so CAC has to be set
 * before one of them is called alone. Both parts and the four sides follow one pattern: the root
 * is switched first, and its contents are touched only if the root is on. South and east also
 * repaint their lane tracks, depending on the saved driving level.
 */
#include "game/world/CityPrefebs.h"

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/render/MeshRenderer.h"
#include "game/startup/SavedGame.h"
#include "game/startup/StoreKeys.h"
#include "game/world/CityActivationController.h"

namespace rr {

void CityPrefebs::ActivateTheCity() {
    CAC = Ref<CityActivationController>(world().findObjectOfType<CityActivationController>());
    // Without a record no section is switched, so the city stays as the scene has it.
    if (!CAC) return;
    CityPartA();
    CityPartB();
    North();
    South();
    East();
    West();
}

void CityPrefebs::apply(const std::vector<Ref<SceneObject>>& objects,
                        const std::vector<bool>& flags, std::string_view what) const {
    // With 6 objects and 4 flags, objects 0 to 3 are switched, 4 and 5 keep their state and the
    // warning names the list. Flags beyond the last object are ignored without a warning.
    if (flags.size() < objects.size())
        logWarning("city record '{}': {} has {} entries for {} objects; the rest stay as they are",
                   CAC ? CAC->object().path() : std::string("?"), what, flags.size(),
                   objects.size());
    for (size_t i = 0; i < objects.size() && i < flags.size(); ++i) setActive(objects[i], flags[i]);
}

bool CityPrefebs::side(const Ref<SceneObject>& root, bool used, const Ref<SceneObject>& road,
                       bool roadOn, const std::vector<Ref<SceneObject>>& markers,
                       const std::vector<bool>& markerFlags, std::string_view what) const {
    // A side that is off hides its road and markers with its root; their own
    // flags are left as they were.
    setActive(root, used);
    // The result tells South() and East() whether to go on to their lane painting; North() and
    // West() have none and ignore it.
    if (!used) return false;
    setActive(road, roadOn);
    apply(markers, markerFlags, what);
    return true;
}

void CityPrefebs::CityPartA() {
    const CityActivationController* r = CAC.get();
    if (!r) return;
    setActive(cityPartA, r->boolCityPartA);
    // When the part is off its lists are not read, so a record of the wrong length gives no
    // warning here.
    if (!r->boolCityPartA) return;
    apply(cityPartARoad, r->boolCityPartARoad, "boolCityPartARoad");
    apply(cityPartACenters, r->boolCityPartACenters, "boolCityPartACenters");
    apply(cityPartAMarcadors, r->boolCityPartAMarcadors, "boolCityPartAMarcadors");
}

void CityPrefebs::CityPartB() {
    const CityActivationController* r = CAC.get();
    if (!r) return;
    setActive(cityPartB, r->boolCityPartB);
    if (!r->boolCityPartB) return;
    apply(cityPartBRoad, r->boolCityPartBRoad, "boolCityPartBRoad");
    apply(cityPartBCenters, r->boolCityPartBCenters, "boolCityPartBCenters");
    apply(cityPartBMarcadors, r->boolCityPartBMarcadors, "boolCityPartBMarcadors");
    // Reached only with part B on; otherwise the canal keeps whatever state it had.
    setActive(canal, r->boolCanal);
}

void CityPrefebs::North() {
    if (const CityActivationController* r = CAC.get())
        side(north, r->boolNorth, northRoad, r->boolNorthRoad, northMarcador, r->boolNorthMarcador,
             "boolNorthMarcador");
}

void CityPrefebs::West() {
    if (const CityActivationController* r = CAC.get())
        side(west, r->boolWest, westRoad, r->boolWestRoad, westMarcador, r->boolWestMarcador,
             "boolWestMarcador");
}

// A level that was never saved reads 0, which is below both lane thresholds, so nothing is
// painted.
int CityPrefebs::currentLevel() const {
    return savedGame(*this).getInt(keys::kCurrentLevel);
}

void CityPrefebs::South() {
    const CityActivationController* r = CAC.get();
    if (!r) return;
    // Painting needs the side and its road on, a level above the threshold and a bus material that
    // is set. The comparison is strict: level 21 leaves the track alone, level 22 paints it. Only
    // material slot 0 is replaced.
    if (!side(south, r->boolSouth, southRoad, r->boolSouthRoad, southMarcador, r->boolSouthMarcador,
              "boolSouthMarcador"))
        return;
    // The bus lane is painted only from the levels that judge it; the
    // change stays for the rest of the run.
    if (r->boolSouthRoad && currentLevel() > kBusLaneAfterLevel && !busMaterial.empty())
        if (MeshRenderer* track = busTrack.get()) track->setSharedMaterial(0, busMaterial);
}

void CityPrefebs::East() {
    const CityActivationController* r = CAC.get();
    if (!r) return;
    if (!side(east, r->boolEast, eastRoad, r->boolEastRoad, eastMarcador, r->boolEastMarcador,
              "boolEastMarcador"))
        return;
    // The same test as for the bus lane with its own threshold: level 18 changes nothing, level 19
    // paints. There are several tracks here, and a reference that no longer resolves is skipped
    // without stopping the others.
    if (r->boolEastRoad && currentLevel() > kBicycleLaneAfterLevel && !bicycleMaterial.empty())
        for (const Ref<MeshRenderer>& track : bicycleTracks)
            if (MeshRenderer* t = track.get()) t->setSharedMaterial(0, bicycleMaterial);
}

void CityPrefebs::describe(TypeBuilder<CityPrefebs>& t) {
    using C = CityPrefebs;
    t.field("Sea", &C::Sea)
        .field("cityPartA", &C::cityPartA)
        .field("cityPartARoad", &C::cityPartARoad)
        .field("cityPartACenters", &C::cityPartACenters)
        .field("cityPartAMarcadors", &C::cityPartAMarcadors)
        .field("cityPartB", &C::cityPartB)
        .field("cityPartBRoad", &C::cityPartBRoad)
        .field("cityPartBCenters", &C::cityPartBCenters)
        .field("cityPartBMarcadors", &C::cityPartBMarcadors)
        .field("canal", &C::canal)
        .field("north", &C::north)
        .field("northRoad", &C::northRoad)
        .field("northMarcador", &C::northMarcador)
        .field("south", &C::south)
        .field("southRoad", &C::southRoad)
        .field("southMarcador", &C::southMarcador)
        .field("east", &C::east)
        .field("eastRoad", &C::eastRoad)
        .field("eastMarcador", &C::eastMarcador)
        .field("west", &C::west)
        .field("westRoad", &C::westRoad)
        .field("westMarcador", &C::westMarcador)
        .field("CAC", &C::CAC)
        .field("bicycleTracks", &C::bicycleTracks)
        .field("busTrack", &C::busTrack)
        .field("bicycleMaterial", &C::bicycleMaterial)
        .field("busMaterial", &C::busMaterial);
    // The section steps are registered one by one as well as the whole run. Each checks CAC
    // itself, so calling one before a record is found does nothing.
    t.op("ActivateTheCity", &C::ActivateTheCity)
        .op("CityPartA", &C::CityPartA)
        .op("CityPartB", &C::CityPartB)
        .op("North", &C::North)
        .op("South", &C::South)
        .op("East", &C::East)
        .op("West", &C::West);
}

}  // namespace rr
