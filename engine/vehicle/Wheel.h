#pragma once

// One wheel of a car: its object is the suspension mount (where the wheel
// hangs from, in the car's body); `visual` is the wheel mesh the car moves to
// the wheel's pose every frame, or at once through realign(). The car
// controller names its four wheels: front-left, front-right, rear-left,
// rear-right.

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace rr {

class CarController;
class SceneObject;

class Wheel : public Component {
public:
    float radius = 0.34f;
    float suspensionDistance = 0.2f;  // travel below the mount, m
    float camber = 0.0f;              // degrees; negative tilts the top inward
    Ref<SceneObject> visual;          // default: the first child

    // The car this wheel belongs to (on an object above), or null.
    CarController* car() const;
    // Moves the visible wheel to the wheel's pose now (camber included).
    void realign();

    // Live values while the car drives.
    bool grounded() const { return grounded_; }
    float compression() const { return compression_; }  // 0 hanging .. 1 fully in

    static void describe(TypeBuilder<Wheel>& t);

private:
    friend class CarController;
    bool grounded_ = false;
    float compression_ = 0.0f;
};

}  // namespace rr
