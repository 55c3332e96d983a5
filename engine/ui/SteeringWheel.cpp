/*
 * Turns pointer movement around a centre into a clamped wheel angle and reports it as a pressed
 * control's value. A press records the centre, dead zone and first pointer angle; drags add the
 * change since the last usable angle; a release lets update() bring the wheel back. The drag state
 * is meaningful only while grabbed_ is set, so drags and releases without a taken press are
 * ignored.
 */
#include "engine/ui/SteeringWheel.h"

#include <glm/common.hpp>
#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

#include "engine/core/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UiLayout.h"

namespace rr {

namespace {
// Near the centre the pointer's angle jumps about; the inner part of the
// wheel (this share of its radius) is ignored while dragging.
constexpr float kDeadZone = 0.15f;

// Brings a difference into -180 up to but not including 180, so crossing the atan2 seam is a small
// turn: from 179 to -179 the raw -358 becomes 2. fmod keeps the sign of its input, hence the added
// 360.
float wrapDegrees(float d) {
    d = std::fmod(d + 180.0f, 360.0f);
    if (d < 0.0f) d += 360.0f;
    return d - 180.0f;
}
}  // namespace

float SteeringWheel::angleValue() const {
    if (maxAngle <= 0.0f) return 0.0f;
    return std::clamp(angle / maxAngle, -1.0f, 1.0f);
}

void SteeringWheel::showAngle() {
    object().setLocalRotation(eulerToQuat({0.0f, 0.0f, -angle}));
}

void SteeringWheel::update() {
    if (isHeld()) {
        angle = value() * std::max(maxAngle, 0.0f);
    } else if (!grabbed_) {
        const float step = std::max(returnSpeed, 0.0f) * time().unscaledDeltaTime;
        // At 360 degrees per second a 1/60 s frame steps 6 degrees; an angle of 4 goes straight to
        // 0 instead of swinging past it.
        angle = std::abs(angle) <= step ? 0.0f : angle - std::copysign(step, angle);
    }
    showAngle();
}

void SteeringWheel::grip(bool held) {
    WheelGrip* g = object().getComponent<WheelGrip>();
    // Only a new hold needs an enabled grip; letting go is passed on regardless.
    if (g && (g->enabled() || !held)) g->setPointerDown(held);
}

void SteeringWheel::onDisable() {
    // Clearing this first means the rest of an interrupted drag does nothing after the wheel is
    // enabled again.
    grabbed_ = false;
    setPointerDown(false);
    grip(false);
    angle = 0.0f;
    showAngle();
}

bool SteeringWheel::takesPointer(PointerPhase phase) const {
    return phase != PointerPhase::Click;
}

bool SteeringWheel::pointerAngle(const PointerEvent& event, float& degrees) const {
    auto p = placeUi(object());
    if (!p) return false;
    // Relies on centre_ and deadRadius_, which the press sets before its own call here.
    const glm::vec2 at = p->canvas->screenToCanvas(event.screen) - centre_;
    if (glm::length(at) < deadRadius_) return false;
    degrees = glm::degrees(std::atan2(at.y, at.x));
    return true;
}

void SteeringWheel::onPointer(const PointerEvent& event) {
    switch (event.phase) {
        case PointerPhase::Press: {
            auto p = placeUi(object());
            if (!p || !groupStateOf(object()).interactable) return;
            centre_ = p->canvasCenter();
            const glm::vec2 size = p->canvasBounds().size();
            // Taken from the shorter side: a 200 by 200 wheel gets a radius of 15 canvas units.
            deadRadius_ = kDeadZone * 0.5f * std::min(size.x, size.y);
            // False for a press inside the dead zone. The wheel is still grabbed, and the first
            // drag outside only sets the reference angle, so nothing jumps.
            haveLast_ = pointerAngle(event, lastPointerAngle_);
            grabbed_ = true;
            setPointerDown(true, angleValue());
            grip(true);
            break;
        }
        case PointerPhase::Drag: {
            if (!grabbed_) return;
            float now = 0.0f;
            if (!pointerAngle(event, now)) return;
            if (haveLast_) {
                // Counter-clockwise on screen is a smaller angle (left).
                const float limit = std::max(maxAngle, 0.0f);
                // Adding differences lets the wheel be gripped at any point. A pointer going from
                // 90 to 80 degrees adds 10 to the angle. Clamping the stored angle makes a turn
                // back from full lock act at once.
                angle = std::clamp(angle - wrapDegrees(now - lastPointerAngle_), -limit, limit);
            }
            lastPointerAngle_ = now;
            haveLast_ = true;
            // Sent after the angle changes, so the control's value matches this drag.
            setPointerDown(true, angleValue());
            showAngle();
            break;
        }
        case PointerPhase::Release:
            if (!grabbed_) return;
            grabbed_ = false;
            setPointerDown(false);
            grip(false);
            break;
        case PointerPhase::Click:
            break;
    }
}

}  // namespace rr
