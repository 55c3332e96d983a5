#pragma once

#include "engine/core/SceneObject.h"

namespace rr {

class ParkingManager;

// A boom gate on a timer: it opens, stays open upTime seconds with its
// countdown showing, closes, stays closed downTime seconds, and so on. A hit
// opens it for good. It holds still while the level is paused or before
// the player has the car.
class ParkingGate : public Component {
public:
    Ref<SceneObject> pole;
    Ref<SceneObject> upperPoint;
    Ref<SceneObject> lowerPoint;
    int32_t upTime = 0;
    int32_t downTime = 0;
    float rotationSpeed = 90.0f;
    Ref<SceneObject> stopwatch;
    Ref<ParkingManager> pm;

    void start() override;
    void update() override;
    // The car hit the boom.
    void FinalCollided();

    bool isUp() const { return up_; }
    bool moving() const { return start_; }
    bool hit() const { return collied_; }

    static void describe(TypeBuilder<ParkingGate>& t);

private:
    Sequence WaitingTime();

    bool start_ = true;
    bool up_ = false;
    bool collied_ = false;
};

}  // namespace rr
