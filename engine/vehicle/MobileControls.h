#pragma once

// The on-screen driving controls of the player car: shows the control group
// that matches the car's control type (buttons or steering wheel) and gives
// on-screen gear buttons something to press. Scene buttons cannot name the
// car itself (it is spawned at run time), so the gear operations act on the
// player car of the moment.

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace rr {

class CarController;
class SceneObject;

class MobileControls : public Component {
public:
    std::vector<Ref<SceneObject>> buttons;  // the left and right arrows
    std::vector<Ref<SceneObject>> wheel;    // the steering wheel and its looks

    void update() override { showLayout(); }
    // Shows the group of the player car's control type; nothing without a car.
    void showLayout();

    void GearForward();
    void GearReverse();
    void ToggleGear();

    static void describe(TypeBuilder<MobileControls>& t) {
        t.field("buttons", &MobileControls::buttons).field("wheel", &MobileControls::wheel);
        t.op("GearForward", &MobileControls::GearForward)
            .op("GearReverse", &MobileControls::GearReverse)
            .op("ToggleGear", &MobileControls::ToggleGear);
    }

private:
    CarController* car();
    Ref<CarController> player_;
};

}  // namespace rr
