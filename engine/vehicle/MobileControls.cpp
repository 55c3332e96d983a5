/*
 * Switches two groups of scene objects to match the player car's control type, and passes gear
 * presses on to that car, which is looked up again at each call.
 */
#include "engine/vehicle/MobileControls.h"

#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/vehicle/CarController.h"

namespace rr {

CarController* MobileControls::car() {
    return CarController::activePlayer(world(), player_);
}

void MobileControls::showLayout() {
    const CarController* c = car();
    if (!c) return;
    const bool wheelType =
        c->mobileControlType == static_cast<int32_t>(MobileControlType::SteeringWheel);
    // The buttons get the opposite state to the wheel, so a type other than SteeringWheel shows
    // them; objects already in the right state are left alone.
    for (const auto& b : buttons)
        if (SceneObject* o = b.get(); o && o->activeSelf() == wheelType) o->setActive(!wheelType);
    for (const auto& w : wheel)
        if (SceneObject* o = w.get(); o && o->activeSelf() != wheelType) o->setActive(wheelType);
}

void MobileControls::GearForward() {
    if (CarController* c = car()) c->GearForward();
}

void MobileControls::GearReverse() {
    if (CarController* c = car()) c->GearReverse();
}

void MobileControls::ToggleGear() {
    if (CarController* c = car()) c->ToggleGear();
}

}  // namespace rr
