#pragma once

#include <string_view>
#include <vector>

#include "engine/core/AssetKinds.h"
#include "engine/core/SceneObject.h"

namespace rr {

class CityActivationController;
class MeshRenderer;

// The driving city's sections, held with the city: two parts (A, B), the
// canal, four outer sides, and in each their roads, centres and markers. The
// level's CityActivationController says which are on; ActivateTheCity applies
// it once per level run. The same step paints the bus lane (from level 22)
// and the bicycle lanes (from level 19), which only matter from those levels
// on; below them the tracks keep their scene look.
class CityPrefebs : public Component {
public:
    static constexpr int kBusLaneAfterLevel = 21;
    static constexpr int kBicycleLaneAfterLevel = 18;

    Ref<SceneObject> Sea;  // never switched
    Ref<SceneObject> cityPartA;
    std::vector<Ref<SceneObject>> cityPartARoad;
    std::vector<Ref<SceneObject>> cityPartACenters;
    std::vector<Ref<SceneObject>> cityPartAMarcadors;
    Ref<SceneObject> cityPartB;
    std::vector<Ref<SceneObject>> cityPartBRoad;
    std::vector<Ref<SceneObject>> cityPartBCenters;
    std::vector<Ref<SceneObject>> cityPartBMarcadors;
    Ref<SceneObject> canal;
    Ref<SceneObject> north;
    Ref<SceneObject> northRoad;
    std::vector<Ref<SceneObject>> northMarcador;
    Ref<SceneObject> south;
    Ref<SceneObject> southRoad;
    std::vector<Ref<SceneObject>> southMarcador;
    Ref<SceneObject> east;
    Ref<SceneObject> eastRoad;
    std::vector<Ref<SceneObject>> eastMarcador;
    Ref<SceneObject> west;
    Ref<SceneObject> westRoad;
    std::vector<Ref<SceneObject>> westMarcador;
    Ref<CityActivationController> CAC;
    std::vector<Ref<MeshRenderer>> bicycleTracks;  // on the east road
    Ref<MeshRenderer> busTrack;                    // on the south road
    MaterialHandle bicycleMaterial;
    MaterialHandle busMaterial;

    // Finds the level's record and switches the sections: part A, part B,
    // north, south, east, west.
    void ActivateTheCity();
    void CityPartA();
    void CityPartB();
    void North();
    void South();
    void East();
    void West();

    static void describe(TypeBuilder<CityPrefebs>& t);

private:
    // Object i on or off as flag i says. A record list shorter than the
    // city's is a level fault: the objects past its end keep their state.
    void apply(const std::vector<Ref<SceneObject>>& objects, const std::vector<bool>& flags,
               std::string_view what) const;
    // Root on, its road as the flag says, then its markers; or the root off alone.
    bool side(const Ref<SceneObject>& root, bool used, const Ref<SceneObject>& road, bool roadOn,
              const std::vector<Ref<SceneObject>>& markers, const std::vector<bool>& markerFlags,
              std::string_view what) const;
    int currentLevel() const;
};

}  // namespace rr
