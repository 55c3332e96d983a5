#pragma once

#include "engine/core/SceneObject.h"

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

    bool playerIsClose() const { return playerIsColse_; }

    static void describe(TypeBuilder<DAcontroller>& t) {
        t.field("Distance", &DAcontroller::Distance);
    }

private:
    Ref<SceneObject> player_;
    Ref<Animator> anim_;
    bool playerIsColse_ = false;
    Ref<PlayerScript> ps_;
};

}  // namespace rr
