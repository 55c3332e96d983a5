#pragma once

#include <vector>

#include "engine/core/SceneObject.h"
#include "game/world/PlayerDistance.h"

namespace rr {

class Animator;
class GameplayManager;
class PlayerScript;

// Brings a lost car back. On the car, it meets the road-end zones (tagged
// "roadEnd"): contact starts the driving screen's respawn countdown, and
// contact lasting TotalTime puts the car at SpawnPosition, at rest. Leaving
// the zone first closes the countdown and the car stays where it is. It also
// drives its object's animation parameter "on" by the car's distance.
// While the countdown runs the car is brought to rest where it is (a held gas
// pedal does not carry it on), so every step of the countdown shows and the
// car is put back standing still.
class RoadBlockDetector : public Component {
public:
    static constexpr const char* kRoadEndTag = "roadEnd";

    Ref<SceneObject> SpawnPosition;  // its position and rotation are used
    float Distance = 0.0f;           // near/far threshold for the animation
    float TotalTime = 3.0f;          // seconds of road-end contact before the move
    float holdDeceleration = 9.0f;   // m/s2 the car is slowed by during the countdown

    void start() override;
    void fixedUpdate() override;
    void update() override;
    void lateUpdate() override;
    void onTriggerEnter(Collider& other) override;
    void onTriggerExit(Collider& other) override;

    void respawnVehicle();
    // The same countdown and put-back for a car lost away from any road end
    // (CarRecovery): to `position` facing `euler` instead of SpawnPosition.
    void recoverTo(const glm::vec3& position, const glm::vec3& euler);

    bool timerRunning() const { return timeStart_; }
    float contactTime() const { return currentTime_; }
    bool playerIsClose() const { return near_.close; }

    static void describe(TypeBuilder<RoadBlockDetector>& t);

private:
    Ref<Animator> anim_;
    PlayerDistance near_;  // the player car, and whether it is within Distance
    bool timeStart_ = false;
    float currentTime_ = 0.0f;
    bool toPlace_ = false;  // recoverTo's place instead of SpawnPosition
    glm::vec3 placePosition_{0.0f}, placeEuler_{0.0f};
    Ref<GameplayManager> gm_;
    // The road ends the car touches and with how many of its colliders: a car
    // of two colliders meets a zone twice, but is one car in one countdown.
    struct RoadEndContact {
        Ref<Collider> zone;
        int colliders = 0;
    };
    std::vector<RoadEndContact> roadEnds_;
    // Drops zones that were destroyed or switched off (they send no exit).
    void pruneRoadEnds();
};

}  // namespace rr
