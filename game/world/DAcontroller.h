#pragma once

#include "engine/core/SceneObject.h"
#include "game/world/PlayerDistance.h"

namespace rr {

class Animator;
class PlayerScript;

// Animates its object by the player's car: its animation parameter "on"
// goes false when the car comes nearer than Distance and true when it moves
// away again; only crossings of the threshold touch the animation.
class DAcontroller : public Component {
public:
    float Distance = 0.0f;

    void start() override;
    void lateUpdate() override;

    bool playerIsClose() const { return near_.close; }

    static void describe(TypeBuilder<DAcontroller>& t) {
        t.field("Distance", &DAcontroller::Distance);
    }

private:
    Ref<Animator> anim_;
    PlayerDistance near_;  // the player car, and whether it is within Distance
};

}  // namespace rr
