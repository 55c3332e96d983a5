/*
 * Keeps track of the button that keys act on and moves that choice across the screen. Whether a
 * button can be reached is worked out afresh from its layout and a hit test, so the state kept is
 * just the chosen button and whether its frame shows. move and press start from focused(), which
 * turns null once the button is out of reach, and frameEnd then picks a replacement or clears.
 */
#include "engine/ui/UiFocus.h"

#include <cmath>
#include <limits>

#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/UiLayout.h"
#include "engine/ui/UiSystem.h"

namespace rr {

namespace {

std::optional<glm::vec2> canvasCentre(const SceneObject& o) {
    const std::optional<UiPlacement> p = placeUi(o);
    if (!p) return std::nullopt;
    return p->canvasBounds().center();
}

// The search starts at the parent, so a scroll view on the button's own object does not count.
ScrollRect* scrollAbove(const SceneObject& o) {
    for (const SceneObject* a = o.parent(); a; a = a->parent())
        if (ScrollRect* s = a->getComponent<ScrollRect>(); s && s->isActiveAndEnabled()) return s;
    return nullptr;
}

bool inside(const SceneObject* o, const SceneObject& root) {
    for (; o; o = o->parent())
        if (o == &root) return true;
    return false;
}

}  // namespace

bool UiFocus::canFocus(const Button& button) const {
    if (!button.focusable || !button.isInteractable()) return false;
    const SceneObject& o = button.object();
    std::optional<glm::vec2> centre = canvasCentre(o);
    const Canvas* canvas = rootCanvasOf(o);
    if (!centre || !canvas) return false;
    ScrollRect* scroll = scrollAbove(o);
    if (scroll) {
        // Out of sight in a scroll view is still within reach: test the view.
        const UiRect view = scroll->viewportCanvasRect();
        *centre = glm::clamp(*centre, view.min, view.max);
    }
    SceneObject* hit = ui_.hitTest(canvas->canvasToScreen(*centre));
    // The clamped point may land on a neighbour: with a view from y 100 to 500, a button at y 700
    // is tested at 500. Hitting anything inside the scroll view is therefore enough.
    if (scroll && inside(hit, scroll->object())) return true;
    // A label drawn on the button passes too, since receiverFor climbs from it to the button.
    return UiSystem::receiverFor(hit, PointerPhase::Click) == &o;
}

std::vector<Button*> UiFocus::candidates() const {
    std::vector<Button*> out;
    walkUi(ui_.world(), [&](const UiNode& n) {
        for (Button* b : n.object.getComponents<Button>())
            if (canFocus(*b)) out.push_back(b);
    });
    return out;
}

Button* UiFocus::first() const {
    const std::vector<Button*> all = candidates();
    Button* marked = nullptr;
    for (Button* b : all)
        if (b->focusFirst) marked = b;  // the last drawn is on top
    return marked ? marked : (all.empty() ? nullptr : all.front());
}

Button* UiFocus::focused() const {
    Button* b = focused_.get();
    return b && canFocus(*b) ? b : nullptr;
}

void UiFocus::focus(Button& button) {
    focused_ = Ref<Button>(&button);
    shown_ = true;
    if (ScrollRect* s = scrollAbove(button.object())) s->scrollIntoView(button.object());
}

void UiFocus::clear() {
    focused_.reset();
    shown_ = false;
}

bool UiFocus::move(FocusMove direction) {
    Button* from = focused();
    if (!from || !shown_) {
        Button* start = from ? from : first();
        if (start) focus(*start);
        return start != nullptr;
    }
    // focused() passed canFocus, which demands a placement, so the optional holds a value.
    const glm::vec2 here = *canvasCentre(from->object());
    const glm::vec2 dir = direction == FocusMove::Up     ? glm::vec2(0, 1)
                          : direction == FocusMove::Down ? glm::vec2(0, -1)
                          : direction == FocusMove::Left ? glm::vec2(-1, 0)
                                                         : glm::vec2(1, 0);
    Button* best = nullptr;
    float bestScore = std::numeric_limits<float>::max();
    for (Button* b : candidates()) {
        if (b == from) continue;
        const std::optional<glm::vec2> c = canvasCentre(b->object());
        if (!c) continue;
        const glm::vec2 d = *c - here;
        const float along = glm::dot(d, dir);
        // Skips what lies behind or at most one unit ahead, such as the rest of the row when
        // moving up.
        if (along <= 1.0f) continue;
        const float sideways = std::abs(d.x * dir.y - d.y * dir.x);
        // Moving right, an offset of (100, 0) scores 100 and (60, 30) scores 60 + 2 x 30 = 120, so
        // the farther button in the row wins.
        const float score = along + 2.0f * sideways;
        if (score < bestScore) {
            bestScore = score;
            best = b;
        }
    }
    if (best) focus(*best);
    return true;
}

bool UiFocus::press() {
    Button* b = shown_ ? focused() : nullptr;
    if (!b) {
        // Nothing is shown, so move places the focus and ignores the direction; the click waits
        // for the next press.
        move(FocusMove::Down);
        return false;
    }
    bool clicked = false;
    ui_.world().guarded(*b, "focus press", [&] { clicked = b->click(); });
    return clicked;
}

void UiFocus::frameEnd() {
    if (!shown_ || focused()) return;
    // Gone with its scene: a new scene starts without a frame until a key asks.
    if (!focused_.get()) {
        clear();
        return;
    }
    if (Button* next = first())
        focus(*next);
    else
        focused_.reset();
}

}  // namespace rr
