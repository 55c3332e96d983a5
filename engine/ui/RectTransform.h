#pragma once

// An element's rect inside its parent's rect, in reference units. The anchors
// are fractions of the parent's rect; with both at one point the element has
// size sizeDelta, with them apart it stretches and sizeDelta is what it adds.
// The pivot (a fraction of the element's own rect) sits at the anchor point
// plus anchoredPosition. The object's local scale and Z rotation apply around
// the pivot and to the children, and its local position adds to
// anchoredPosition, so animations that move, turn or scale transforms work on
// UI too. Authored UI leaves the local position at zero.

#include <glm/vec2.hpp>

#include <array>

#include "engine/core/Component.h"
#include "engine/ui/UiLayout.h"

namespace rr {

class RectTransform : public Component {
public:
    glm::vec2 anchorMin{0.5f, 0.5f};
    glm::vec2 anchorMax{0.5f, 0.5f};
    glm::vec2 pivot{0.5f, 0.5f};
    glm::vec2 anchoredPosition{0.0f, 0.0f};
    glm::vec2 sizeDelta{100.0f, 100.0f};

    // Shortcuts for laying out in code.
    void stretch(const glm::vec2& min = {0, 0}, const glm::vec2& max = {1, 1});  // sizeDelta 0
    void place(const glm::vec2& anchor, const glm::vec2& position, const glm::vec2& size);

    // Null when the element is not under an enabled canvas.
    std::optional<UiPlacement> placement() const { return placeUi(object()); }
    // The element's own rect in reference units, relative to its pivot
    // (before scale); empty off a canvas.
    UiRect rect() const;
    // Axis-aligned bounds in canvas space and in screen pixels (top-left
    // origin); empty off a canvas.
    UiRect canvasRect() const;
    UiRect screenRect() const;
    // Corners in screen pixels: bottom-left, top-left, top-right, bottom-right.
    std::array<glm::vec2, 4> screenCorners() const;

    static void describe(TypeBuilder<RectTransform>& t) {
        t.field("anchorMin", &RectTransform::anchorMin)
            .field("anchorMax", &RectTransform::anchorMax)
            .field("pivot", &RectTransform::pivot)
            .field("anchoredPosition", &RectTransform::anchoredPosition)
            .field("sizeDelta", &RectTransform::sizeDelta);
    }
};

}  // namespace rr
