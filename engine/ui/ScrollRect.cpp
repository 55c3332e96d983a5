/*
 * Keeps the scroll position in the content's anchoredPosition alone and turns drags, wheel notches
 * and focus requests into changes of it. Each of these goes through scrollBy() to scrollTo(),
 * which clamps against maxOffset(), so the limits are held in one place. The limits are measured
 * from the two rects on each call, so a resized viewport or content needs no notice.
 */
#include "engine/ui/ScrollRect.h"

#include <algorithm>

#include "engine/core/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiSystem.h"

namespace rr {

glm::vec2 ScrollRect::offset() const {
    const RectTransform* c = content.get();
    // The x sign flips because content moves left to show what lies right; y is up, so moving up
    // already counts as positive.
    return c ? glm::vec2(-c->anchoredPosition.x, c->anchoredPosition.y) : glm::vec2(0.0f);
}

glm::vec2 ScrollRect::maxOffset() const {
    const RectTransform* c = content.get();
    const RectTransform* own = getComponent<RectTransform>();
    if (!c || !own) return glm::vec2(0.0f);
    // Content 900 high in a viewport 600 high can scroll 300; smaller content gives 0, not a
    // negative limit.
    const glm::vec2 extra = c->rect().size() - own->rect().size();
    return {horizontal ? std::max(extra.x, 0.0f) : 0.0f, vertical ? std::max(extra.y, 0.0f) : 0.0f};
}

void ScrollRect::scrollTo(const glm::vec2& to) {
    RectTransform* c = content.get();
    if (!c) return;
    const glm::vec2 clamped = glm::clamp(to, glm::vec2(0.0f), maxOffset());
    // An axis that is switched off is not written, so the content keeps its authored position
    // there.
    if (horizontal) c->anchoredPosition.x = -clamped.x;
    if (vertical) c->anchoredPosition.y = clamped.y;
}

void ScrollRect::wheel(float notches) {
    // With both axes on, the wheel moves only the vertical one.
    if (vertical)
        scrollBy({0.0f, -notches * wheelStep});
    else if (horizontal)
        scrollBy({-notches * wheelStep, 0.0f});
}

UiRect ScrollRect::viewportCanvasRect() const {
    const RectTransform* own = getComponent<RectTransform>();
    return own ? own->canvasRect() : UiRect{};
}

void ScrollRect::scrollIntoView(const SceneObject& element) {
    const RectTransform* r = element.getComponent<RectTransform>();
    if (!r) return;
    const UiRect view = viewportCanvasRect();
    const UiRect item = r->canvasRect();
    glm::vec2 move(0.0f);  // canvas units the content must travel, y up
    // With a view from 0 to 600 and an item from -50 to 30, the content moves up 50. An item
    // sticking out at both ends is aligned by its top.
    if (item.max.y > view.max.y) move.y = view.max.y - item.max.y;
    else if (item.min.y < view.min.y) move.y = view.min.y - item.min.y;
    if (item.min.x < view.min.x) move.x = view.min.x - item.min.x;
    else if (item.max.x > view.max.x) move.x = view.max.x - item.max.x;
    // Content moving up (canvas y) is a larger offset; moving left is too.
    scrollBy({-move.x, move.y});
}

void ScrollRect::onPointer(const PointerEvent& event) {
    if (event.phase != PointerPhase::Drag) return;
    const Canvas* canvas = rootCanvasOf(object());
    const float scale = canvas ? canvas->scaleFactor() : 1.0f;
    if (scale <= 0.0f) return;
    // Screen y runs down: a finger moving up shows what lies further down.
    scrollBy({horizontal ? -event.delta.x / scale : 0.0f, vertical ? -event.delta.y / scale : 0.0f});
    // Measured from where the press began, so a slow drag of many small steps still passes the
    // slop.
    const glm::vec2 travelled = event.screen - event.pressScreen;
    if (event.ui && (std::abs(travelled.x) > kClickSlop || std::abs(travelled.y) > kClickSlop))
        event.ui->cancelClick();
}

}  // namespace rr
