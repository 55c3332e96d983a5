/*
 * Turns raw pointer positions into press, drag, release and click events for components.
 * pointerDown hit-tests once and remembers a receiver for each of press, click and drag; later
 * moves and the lift use those, so a drag goes on after the pointer leaves the element. Movement
 * also adds up in delta_, which axis reads and the frame end zeroes. The same hit test serves the
 * wheel and the key focus.
 */
#include "engine/ui/UiSystem.h"

#include "engine/ui/ScrollRect.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/UiTaps.h"

namespace rr {

const char* pointerPhaseName(PointerPhase phase) {
    switch (phase) {
        case PointerPhase::Press:
            return "press";
        case PointerPhase::Release:
            return "release";
        case PointerPhase::Drag:
            return "drag";
        case PointerPhase::Click:
            return "click";
    }
    return "?";
}

void UiSystem::setScreenSize(int width, int height) {
    if (width <= 0 || height <= 0)
        throw std::invalid_argument("screen size must be positive, got " + std::to_string(width) +
                                    " x " + std::to_string(height));
    screen_ = {width, height};
}

float UiSystem::pixelsPerReferenceUnit() const {
    return static_cast<float>(screen_.y) / kReferenceHeight;
}

float UiSystem::axis(std::string_view name) const {
    // On a screen 1080 pixels high one axis unit is 10 pixels, at 2160 it is 20, so the same share
    // of the screen reads the same.
    const float units = pixelsPerReferenceUnit() * kReferenceUnitsPerAxisUnit;
    if (name == "Mouse X") return fedAxes_ ? fedAxes_->x : delta_.x / units;
    // Screen y grows downwards and the axis upwards, hence the sign.
    if (name == "Mouse Y") return fedAxes_ ? fedAxes_->y : -delta_.y / units;
    if (name == "Horizontal") return horizontal_;
    throw std::invalid_argument("no input axis '" + std::string(name) +
                                "' (there are \"Mouse X\", \"Mouse Y\" and \"Horizontal\")");
}

void UiSystem::setHorizontal(float value) {
    // clamp would let NaN through, so anything not finite becomes 0.
    horizontal_ = std::isfinite(value) ? std::clamp(value, -1.0f, 1.0f) : 0.0f;
}

SceneObject* UiSystem::hitTest(const glm::vec2& screen) const {
    SceneObject* top = nullptr;
    const Canvas* canvas = nullptr;
    glm::vec2 point(0.0f);
    walkUi(world_, [&](const UiNode& n) {
        // Nodes of one canvas arrive together, so the point is converted once per canvas.
        if (&n.canvas != canvas) {
            canvas = &n.canvas;
            point = canvas->screenToCanvas(screen);
        }
        // This skips the one node; the walk goes on into its children, which bring their own group
        // state.
        if (!n.group.blocksRaycasts) return;
        bool catches = false;
        for (Graphic* g : n.object.getComponents<Graphic>())
            if (g->catchesPointer()) catches = true;
        if (n.clip && !n.clip->contains(point)) return;  // scrolled out of its view
        // Later nodes are drawn on top, so the last match wins and the walk must run to its end.
        if (catches && n.placement.containsCanvasPoint(point)) top = &n.object;
    });
    return top;
}

namespace {

std::vector<Component*> receiversOn(const SceneObject& o, PointerPhase phase) {
    std::vector<Component*> out;
    for (const auto& c : o.components()) {
        if (!c->isActiveAndEnabled()) continue;
        if (auto* r = dynamic_cast<PointerReceiver*>(c.get()); r && r->takesPointer(phase))
            out.push_back(c.get());
    }
    return out;
}

}  // namespace

SceneObject* UiSystem::receiverFor(SceneObject* hit, PointerPhase phase) {
    for (SceneObject* o = hit; o; o = o->parent())
        if (!receiversOn(*o, phase).empty()) return o;
    return nullptr;
}

void UiSystem::send(SceneObject* target, PointerPhase phase, const glm::vec2& delta) {
    if (!target) return;
    PointerEvent e;
    e.phase = phase;
    e.screen = position_;
    e.pressScreen = pressPosition_;
    e.delta = delta;
    e.ui = this;
    // Handlers may switch things off or rebind: take the list first and
    // check each one again before it runs.
    std::vector<Ref<Component>> list;
    // A Ref reads null once its component is destroyed, which a handler earlier in the list may
    // do.
    for (Component* c : receiversOn(*target, phase)) list.emplace_back(c);
    for (const Ref<Component>& ref : list) {
        Component* c = ref.get();
        if (!c || !c->isActiveAndEnabled()) continue;
        auto* r = dynamic_cast<PointerReceiver*>(c);
        world_.guarded(*c, pointerPhaseName(phase), [&] { r->onPointer(e); });
    }
}

void UiSystem::pointerDown(float x, float y) {
    if (down_) {
        // A second press without a release (a lost touch end): finish the
        // first one without a click.
        logDebug("pointer pressed again without a release; releasing first");
        SceneObject* previous = pressTarget_.get();
        down_ = false;
        send(previous, PointerPhase::Release, {0.0f, 0.0f});
        pressTarget_.reset();
        clickTarget_.reset();
        dragTarget_.reset();
    }
    focus_.hide();
    // Going down somewhere is a jump, not a movement: the axes stay still.
    position_ = pressPosition_ = {x, y};
    down_ = true;
    SceneObject* hit = hitTest(position_);
    // The three receivers are settled before the Press is sent, so a press handler can already
    // call cancelClick.
    pressTarget_ = Ref<SceneObject>(receiverFor(hit, PointerPhase::Press));
    clickTarget_ = Ref<SceneObject>(receiverFor(hit, PointerPhase::Click));
    dragTarget_ = Ref<SceneObject>(receiverFor(hit, PointerPhase::Drag));
    send(pressTarget_.get(), PointerPhase::Press, {0.0f, 0.0f});
}

void UiSystem::pointerMove(float x, float y) {
    const glm::vec2 next{x, y};
    const glm::vec2 d = next - position_;
    moved(d);
    // send copies position_ into the event, so it has to be current first.
    position_ = next;
    if (down_ && (d.x != 0.0f || d.y != 0.0f)) send(dragTarget_.get(), PointerPhase::Drag, d);
}

void UiSystem::moved(const glm::vec2& d) {
    // Added up before the listener hears, so the axes it is given include this move.
    delta_ += d;
    if (d.x == 0.0f && d.y == 0.0f) return;
    if (UiTapListener* l = world_.service<UiTapListener>())
        l->pointerMoved({axis("Mouse X"), axis("Mouse Y")});
}

void UiSystem::pointerUp(float x, float y) {
    if (!down_) return;
    const glm::vec2 next{x, y};
    const glm::vec2 d = next - position_;
    moved(d);
    position_ = next;
    // The last stretch of movement is still a drag, sent before clickTarget_ is read so that a
    // handler can cancel the click.
    if (d.x != 0.0f || d.y != 0.0f) send(dragTarget_.get(), PointerPhase::Drag, d);
    down_ = false;
    SceneObject* pressed = pressTarget_.get();
    SceneObject* clickAtPress = clickTarget_.get();
    // Cleared before the release goes out, so pressedObject is already null for the handlers.
    pressTarget_.reset();
    clickTarget_.reset();
    dragTarget_.reset();
    send(pressed, PointerPhase::Release, {0.0f, 0.0f});
    // A tap: lifted over the button it went down on.
    if (clickAtPress && receiverFor(hitTest(position_), PointerPhase::Click) == clickAtPress)
        send(clickAtPress, PointerPhase::Click, {0.0f, 0.0f});
}

void UiSystem::wheel(float notches) {
    // The nearest enabled scroll view takes the notches; one further out gets none, even if the
    // inner one cannot scroll.
    for (SceneObject* o = hitTest(position_); o; o = o->parent())
        if (ScrollRect* s = o->getComponent<ScrollRect>(); s && s->isActiveAndEnabled()) {
            world_.guarded(*s, "wheel", [&] { s->wheel(notches); });
            return;
        }
}

}  // namespace rr
