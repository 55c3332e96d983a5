#pragma once

#include "engine/core/SceneObject.h"

namespace rr {

class ParkingManager;

// A barrier rising from the road on a timer: it lowers, stays down downTime
// seconds (with its countdown when activeStopwatch), rises, stays up upTime
// seconds, and so on. A hit lowers it for good and hides its lower marker.
// It holds still while the level is paused or before the player has the car.
class StoppingBarrier : public Component {
public:
    Ref<SceneObject> mainObj;
    Ref<SceneObject> upperPoint;
    Ref<SceneObject> lowerPoint;
    int32_t upTime = 0;
    int32_t downTime = 0;
    float movingSpeed = 1.0f;
    Ref<SceneObject> stopwatch;
    bool activeStopwatch = true;
    Ref<ParkingManager> pm;

    void start() override;
    void update() override;
    // The car hit the barrier.
    void FinalCollided();

    bool isUp() const { return up_; }
    bool moving() const { return start_; }
    bool hit() const { return collied_; }

    static void describe(TypeBuilder<StoppingBarrier>& t);

private:
    Sequence WaitingTime();

    bool start_ = true;
    bool up_ = true;
    bool collied_ = false;
};

}  // namespace rr
