#include "engine/ui/PointerEvents.h"

#include "engine/core/SceneObject.h"
#include "engine/ui/UiLayout.h"
#include "engine/ui/UiTaps.h"

namespace rr {

bool PointerEvents::takesPointer(PointerPhase phase) const {
    switch (phase) {
        case PointerPhase::Press:
            return !onPress.empty() || !onRelease.empty();
        case PointerPhase::Release:
            return !onRelease.empty() || !onPress.empty();
        case PointerPhase::Drag:
            return !onDrag.empty();
        case PointerPhase::Click:
            return false;
    }
    return false;
}

void PointerEvents::onPointer(const PointerEvent& event) {
    switch (event.phase) {
        case PointerPhase::Press:
            // A key and a finger on the same element press it once.
            if (pressed_ || !groupStateOf(object()).interactable) return;
            pressed_ = true;
            tellTap(*this, UiTap::Press);
            runCalls(onPress, *this, "onPress");
            break;
        case PointerPhase::Release:
            // Only a press that was taken is released, so a pair always matches.
            if (!pressed_) return;
            pressed_ = false;
            tellTap(*this, UiTap::Release);
            runCalls(onRelease, *this, "onRelease");
            break;
        case PointerPhase::Drag:
            if (!groupStateOf(object()).interactable) return;
            runCalls(onDrag, *this, "onDrag");
            break;
        case PointerPhase::Click:
            break;
    }
}

}  // namespace rr
