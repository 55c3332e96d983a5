#pragma once

// Components that take pointer events implement this beside Component. The
// UiSystem sends each event to the nearest object, from the element hit
// upwards, that has an active and enabled component taking that kind of
// event, and there to every such component on it.

#include <glm/vec2.hpp>

namespace rr {

class UiSystem;

enum class PointerPhase { Press, Release, Drag, Click };

const char* pointerPhaseName(PointerPhase phase);

struct PointerEvent {
    PointerPhase phase = PointerPhase::Press;
    glm::vec2 screen{0.0f};       // where the pointer is, pixels
    glm::vec2 pressScreen{0.0f};  // where this press began
    glm::vec2 delta{0.0f};        // movement since the previous event of this press
    UiSystem* ui = nullptr;
};

class PointerReceiver {
public:
    virtual ~PointerReceiver() = default;
    virtual bool takesPointer(PointerPhase phase) const = 0;
    virtual void onPointer(const PointerEvent& event) = 0;
};

}  // namespace rr
