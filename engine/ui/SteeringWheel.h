#pragma once

// The on-screen steering wheel. Dragging around its centre turns it: the
// angle follows the pointer's angle about the centre, clockwise to the right,
// up to maxAngle either way, and value() reads angle / maxAngle (-1..1). Let
// go, it turns back to the centre at returnSpeed. Its picture turns with it
// (the object's local Z rotation is -angle). Held by code, it shows the held
// value. It reads pressed() while a finger is on it.
//
// A WheelGrip on the same object is "the wheel is held" as a control of its
// own, for a mode that drives with the wheel alone (holding it is the
// throttle, letting go brakes): pressed, value 1, while a finger or the mouse
// holds the wheel anywhere on it (the dead zone included), and while keys or
// a game controller's stick or trigger drive it (InputDevices). Disabled, it
// reads nothing from the pointer.

#include <glm/vec2.hpp>

#include "engine/input/PressControl.h"
#include "engine/ui/PointerReceiver.h"

namespace rr {

class WheelGrip : public PressControl {
public:
    void onDisable() override { setPointerDown(false); }

    static void describe(TypeBuilder<WheelGrip>& t) { t.inherit<PressControl>(); }
};

class SteeringWheel : public PressControl, public PointerReceiver {
public:
    float maxAngle = 180.0f;     // degrees either way at full lock
    float returnSpeed = 360.0f;  // degrees per second back to the centre, in real time
    float angle = 0.0f;          // degrees, positive clockwise (right)

    bool grabbed() const { return grabbed_; }

    void update() override;
    void onDisable() override;
    bool takesPointer(PointerPhase phase) const override;
    void onPointer(const PointerEvent& event) override;

    static void describe(TypeBuilder<SteeringWheel>& t) {
        t.inherit<PressControl>();
        t.field("maxAngle", &SteeringWheel::maxAngle)
            .field("returnSpeed", &SteeringWheel::returnSpeed)
            .field("angle", &SteeringWheel::angle);
    }

protected:
    float restValue() const override { return angleValue(); }

private:
    float angleValue() const;
    void showAngle();
    // Tells the WheelGrip beside it (if any, and enabled) whether a pointer holds the wheel.
    void grip(bool held);
    // The pointer's angle about the centre in degrees (counter-clockwise, y
    // up), or false inside the dead zone where it is meaningless.
    bool pointerAngle(const PointerEvent& event, float& degrees) const;

    bool grabbed_ = false;
    bool haveLast_ = false;
    float lastPointerAngle_ = 0.0f;
    glm::vec2 centre_{0.0f};  // canvas space, fixed for the drag
    float deadRadius_ = 0.0f;
};

}  // namespace rr
