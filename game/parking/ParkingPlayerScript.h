#pragma once

#include <vector>

#include "engine/core/SceneObject.h"
#include "engine/render/Light.h"

namespace rr {

class Collider;
class ParkingLevelScript;
class ParkingManager;

// On every car template of the parking scene: judges the drive. Touching the
// bay ("park") completes the level; each distinct obstacle ("parkinghurdle")
// costs one chance, and a hit with none left fails it. It also tells gates
// and barriers they were hit and calls a lift while the car stands fully on
// its platform.
class ParkingPlayerScript : public Component {
public:
    Ref<ParkingManager> pm;
    Ref<ParkingLevelScript> pls;
    Ref<Light> leftLight;
    Ref<Light> rightLight;
    int32_t mask = -1;
    LightRenderMode renderMode = LightRenderMode::Auto;
    int32_t countChances = 0;
    std::vector<Ref<Collider>> signColliders;
    std::vector<Ref<Collider>> triggingColliders;

    void start() override;
    void onCollisionEnter(const Collision& collision) override;
    void onTriggerEnter(Collider& other) override;
    void onTriggerStay(Collider& other) override;
    void onTriggerExit(Collider& other) override;

    void InitializeChances(int a);
    void SetChances(int a);
    // The headlights take the scene's render mode and culling mask.
    void Starts();

    bool startElevate() const { return startElevate_; }

    static void describe(TypeBuilder<ParkingPlayerScript>& t);

private:
    static bool listed(const std::vector<Ref<Collider>>& list, const Collider& c);
    static void unlist(std::vector<Ref<Collider>>& list, const Collider& c);

    bool startElevate_ = true;
    bool elevatorBool_ = false;
};

// Marks scene objects of the parking levels; it has no behaviour.
class parkingcolScript : public Component {
public:
    static void describe(TypeBuilder<parkingcolScript>&) {}
};

}  // namespace rr
