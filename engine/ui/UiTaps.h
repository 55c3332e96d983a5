#pragma once

// Who listens to the discrete things a player does on the UI: a button's
// click (by pointer, key, focus or code) and a PointerEvents element's press
// and release, and the pointer's moves (what a turntable's "Mouse X" drag
// reads). The run recorder keeps them to play the run again. One
// listener per world, provided as the world's service; none costs nothing.

#include <glm/vec2.hpp>

#include "engine/core/Component.h"
#include "engine/core/World.h"

namespace rr {

enum class UiTap : uint8_t { Click = 0, Press = 1, Release = 2 };

class UiTapListener {
public:
    virtual ~UiTapListener() = default;
    virtual void tapped(Component& element, UiTap tap) = 0;
    // The pointer moved; `axes` is what "Mouse X" and "Mouse Y" read now.
    virtual void pointerMoved(glm::vec2 axes) { (void)axes; }
};

inline void tellTap(Component& element, UiTap tap) {
    if (UiTapListener* l = element.world().service<UiTapListener>()) l->tapped(element, tap);
}

}  // namespace rr
