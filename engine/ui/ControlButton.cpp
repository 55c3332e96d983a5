/*
 * Passes pointer presses and releases on to the inherited press state, and limits the role to a
 * fixed list of names.
 */
#include "engine/ui/ControlButton.h"

#include <array>

#include "engine/core/SceneObject.h"
#include "engine/ui/UiLayout.h"

namespace rr {

namespace {
constexpr std::array<const char*, 6> kRoles = {"", "gas", "brake", "handbrake", "left", "right"};
}

void ControlButton::setRole(std::string role) {
    for (const char* r : kRoles)
        if (role == r) {
            role_ = std::move(role);
            return;
        }
    // Reached before role_ is touched, so a rejected name leaves the old role in place.
    throw FieldError("unknown control role '" + role +
                     "' (gas, brake, handbrake, left, right, or empty)");
}

bool ControlButton::takesPointer(PointerPhase phase) const {
    return phase == PointerPhase::Press || phase == PointerPhase::Release;
}

void ControlButton::onPointer(const PointerEvent& event) {
    if (event.phase == PointerPhase::Press) {
        if (groupStateOf(object()).interactable) setPointerDown(true);
    } else if (event.phase == PointerPhase::Release) {
        // Unlike the press, this ignores the group's state; a group switched off mid-press would
        // otherwise leave the control held.
        setPointerDown(false);
    }
}

}  // namespace rr
