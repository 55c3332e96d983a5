#pragma once

// A scroll view: its own element is the viewport, `content` a child element
// larger than it. The content is shown only inside the viewport's rect, and
// only what shows there takes the pointer. A drag anywhere on the viewport
// (its buttons included) moves the content with the finger; a drag past
// kClickSlop pixels is a scroll, not a tap, so the button it began on does
// not click. The mouse wheel scrolls the view under the pointer, and the
// keyboard and controller focus scrolls a focused button into view.
//
// The content rests with its top-left corner at the viewport's top-left
// (anchored there, anchoredPosition 0); the scroll offset is how far it has
// moved from there, right and down positive, kept within 0 and the amount
// the content is larger than the viewport.

#include <glm/vec2.hpp>

#include "engine/ui/PointerReceiver.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiLayout.h"

namespace rr {

class ScrollRect : public Component, public PointerReceiver {
public:
    static constexpr float kClickSlop = 12.0f;  // screen pixels

    Ref<RectTransform> content;
    bool horizontal = false;
    bool vertical = true;
    float wheelStep = 120.0f;  // reference units per wheel notch

    glm::vec2 offset() const;
    glm::vec2 maxOffset() const;
    void scrollTo(const glm::vec2& offset);  // clamped
    void scrollBy(const glm::vec2& delta) { scrollTo(offset() + delta); }
    // Wheel notches, positive away from the user (the content moves down
    // to show what is above).
    void wheel(float notches);
    // Scrolls the least that brings the element's rect inside the viewport.
    void scrollIntoView(const SceneObject& element);
    // The viewport in canvas space.
    UiRect viewportCanvasRect() const;

    void lateUpdate() override { scrollTo(offset()); }  // the content may have shrunk

    bool takesPointer(PointerPhase phase) const override { return phase == PointerPhase::Drag; }
    void onPointer(const PointerEvent& event) override;

    static void describe(TypeBuilder<ScrollRect>& t) {
        t.field("content", &ScrollRect::content)
            .field("horizontal", &ScrollRect::horizontal)
            .field("vertical", &ScrollRect::vertical)
            .field("wheelStep", &ScrollRect::wheelStep);
        t.property<glm::vec2>(
            "offset", [](const ScrollRect& s) { return s.offset(); },
            [](ScrollRect& s, glm::vec2 v) { s.scrollTo(v); });
    }
};

}  // namespace rr
