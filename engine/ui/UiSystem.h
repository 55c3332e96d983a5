#pragma once

// The UI's engine service: the screen size every canvas scales to, the one
// pointer (touch and mouse both feed it), hit-testing and the pointer axes.
// The game creates one per world and adds it (`world.addSystem(&ui)`); device
// code feeds it between frames or in its own frameBegin.
//
// Pointer path: pointerDown finds the topmost raycast target under the point
// and sends the press to the nearest object at or above it that takes
// presses; moves while down are drags for the nearest drag taker found at the
// press; pointerUp sends the release to the object that got the press, and a
// click when the point is still over the same button. Handlers run inside
// these calls.

#include <glm/vec2.hpp>

#include <optional>
#include <string_view>

#include "engine/core/World.h"
#include "engine/ui/PointerReceiver.h"
#include "engine/ui/UiFocus.h"
#include "engine/ui/UiLayout.h"

namespace rr {

class UiSystem : public System {
public:
    // One axis unit is this many reference units of a height-matched canvas
    // (1080 units tall): a swipe across a landscape screen is about 190 units.
    static constexpr float kReferenceUnitsPerAxisUnit = 10.0f;
    static constexpr float kReferenceHeight = 1080.0f;

    explicit UiSystem(World& world) : world_(world) {}

    World& world() const { return world_; }

    // ---- screen ----
    // Pixels; both must be positive (throws std::invalid_argument).
    void setScreenSize(int width, int height);
    glm::ivec2 screenSize() const { return screen_; }

    // ---- pointer ----
    void pointerDown(float x, float y);
    void pointerMove(float x, float y);
    void pointerUp(float x, float y);
    void pointerDown(const glm::vec2& p) { pointerDown(p.x, p.y); }
    void pointerMove(const glm::vec2& p) { pointerMove(p.x, p.y); }
    void pointerUp(const glm::vec2& p) { pointerUp(p.x, p.y); }
    bool pointerIsDown() const { return down_; }
    glm::vec2 pointerPosition() const { return position_; }
    // The object that took the current press (null when up or gone).
    SceneObject* pressedObject() const { return pressTarget_.get(); }
    // The current press will not click when it lifts (it became a scroll).
    void cancelClick() { clickTarget_.reset(); }
    // Mouse wheel notches (positive away from the user): the scroll view
    // under the pointer scrolls.
    void wheel(float notches);

    // ---- keyboard and controller focus ----
    UiFocus& focus() { return focus_; }
    const UiFocus& focus() const { return focus_; }

    // "Mouse X" (right positive) and "Mouse Y" (up positive): the pointer's
    // movement since the end of the previous frame, in axis units (see
    // kReferenceUnitsPerAxisUnit); 0 while it does not move.
    // "Horizontal": how far the keys and sticks hold right (+1) or left (-1)
    // now; it stays while they are held. Throws std::invalid_argument for
    // other names.
    float axis(std::string_view name) const;
    // The device code writes "Horizontal" once a frame (clamped to -1..1).
    void setHorizontal(float value);
    // A replay sets what "Mouse X" and "Mouse Y" read, as the run read them
    // after a move, until the frame ends. The world's UiTapListener hears
    // each move with what they read after it.
    void feedPointerAxes(const glm::vec2& axes) { fedAxes_ = axes; }

    // ---- hit-testing ----
    // The topmost active raycast target under a screen point, or null.
    SceneObject* hitTest(const glm::vec2& screen) const;
    // The nearest object at or above `hit` with an active and enabled
    // component that takes events of this kind, or null.
    static SceneObject* receiverFor(SceneObject* hit, PointerPhase phase);

    void frameEnd(World&) override {
        delta_ = glm::vec2(0.0f);
        fedAxes_.reset();
        focus_.frameEnd();
    }

private:
    void send(SceneObject* target, PointerPhase phase, const glm::vec2& delta);
    float pixelsPerReferenceUnit() const;
    void moved(const glm::vec2& d);

    World& world_;
    glm::ivec2 screen_{1920, 1080};
    bool down_ = false;
    glm::vec2 position_{0.0f};
    glm::vec2 pressPosition_{0.0f};
    glm::vec2 delta_{0.0f};  // pixels since the last frame end
    std::optional<glm::vec2> fedAxes_;
    float horizontal_ = 0.0f;
    Ref<SceneObject> pressTarget_;
    Ref<SceneObject> clickTarget_;
    Ref<SceneObject> dragTarget_;
    UiFocus focus_{*this};
};

}  // namespace rr
