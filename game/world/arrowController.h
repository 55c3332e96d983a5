#pragma once

#include "engine/core/SceneObject.h"

namespace rr {

class PathFollower;

// A route arrow gliding along the level's path. On every fifth frame, once
// the player's car is there, it hands its speed to its path follower and
// eases that speed towards `speed`, so the arrow picks up gradually.
class arrowController : public Component {
public:
    float speed = 5.2f;  // cruising speed along the path
    float currentSpeed = 0.0f;
    float damping = 1.0f;               // not read
    float DistanceFromWaypoint = 5.0f;  // not read
    Ref<SceneObject> arrow;             // not read
    Ref<PathFollower> Spline;           // the arrow's own follower, taken at start

    void start() override;
    void update() override;
    void Move();

    float distance() const { return dist_; }

    static void describe(TypeBuilder<arrowController>& t);

private:
    Ref<SceneObject> target_;  // the player's car
    float dist_ = 0.0f;
};

}  // namespace rr
