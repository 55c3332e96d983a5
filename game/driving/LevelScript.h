#pragma once

#include <vector>

#include "engine/core/SceneObject.h"

namespace rr {

class GameplayManager;

// The script of one driving level's scene: starts driving at once for a
// normal level, or after the introduction show of a tutorial, test or lane
// tutorial level; thins the level's traffic by graphics step.
class LevelScript : public Component {
public:
    Ref<GameplayManager> gm;
    Ref<SceneObject> camAnimateObj;
    Ref<SceneObject> finalPoint;
    std::vector<Ref<SceneObject>> obj;
    std::vector<Ref<SceneObject>> tutsVehicles;
    std::vector<Ref<SceneObject>> levelObjects;
    std::vector<Ref<SceneObject>> arrowAndRoadBlocks;
    std::vector<Ref<SceneObject>> traffic1n2GB;
    std::vector<Ref<SceneObject>> traffic3GB;
    std::vector<Ref<SceneObject>> traffic6PlusGB;
    bool traffic1n2GBBool = true;
    bool traffic3GBBool = true;
    bool traffic6PlusGBBool = true;
    float time = 5.0f;  // seconds before driving begins in a plain tutorial
    bool tutorial = false;
    bool test = false;
    bool splineTutorial = false;

    void start() override;  // level start
    void ReadyLevel();
    void DeactivateTutorialPanel();
    Sequence StoppingCollider();
    void TrafficReduceController();

    static void describe(TypeBuilder<LevelScript>& t);
};

}  // namespace rr
