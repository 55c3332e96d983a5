/*
 * Turns pointer events into clicks. A Click event and a direct call to click() share one path,
 * which checks interactability, reports the tap and only then runs the handlers.
 */
#include "engine/ui/Button.h"

#include "engine/core/SceneObject.h"
#include "engine/ui/UiLayout.h"
#include "engine/ui/UiTaps.h"

namespace rr {

bool Button::isInteractable() const {
    return interactable && isActiveAndEnabled() && groupStateOf(object()).interactable;
}

bool Button::click() {
    if (!isInteractable()) return false;
    tellTap(*this, UiTap::Click);
    runCalls(onClick, *this, "onClick");
    return true;
}

bool Button::takesPointer(PointerPhase phase) const {
    return phase != PointerPhase::Drag;
}

void Button::onPointer(const PointerEvent& event) {
    switch (event.phase) {
        case PointerPhase::Press:
            // Interactability is sampled at press time, so a disabled button takes the press
            // without counting as held.
            pressed_ = isInteractable();
            break;
        case PointerPhase::Release:
            pressed_ = false;
            break;
        case PointerPhase::Click:
            click();
            break;
        case PointerPhase::Drag:
            break;
    }
}

}  // namespace rr
