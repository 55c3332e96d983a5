#pragma once

// The root of a UI tree. Its space is the reference resolution scaled to the
// screen: the scale factor blends the width ratio and the height ratio
// geometrically by matchWidthOrHeight (0 width, 1 height), so a landscape
// layout matched on height keeps its height on every screen and gains or
// loses width at the sides.

#include <glm/vec2.hpp>

#include "engine/core/Component.h"

namespace rr {

class Canvas : public Component {
public:
    glm::vec2 referenceResolution{1920.0f, 1080.0f};
    float matchWidthOrHeight = 1.0f;
    int32_t sortOrder = 0;  // higher canvases draw on top and take the pointer first

    // Screen size in pixels (from the world's UiSystem; the reference
    // resolution when there is none).
    glm::vec2 screenSize() const;
    // Screen pixels per reference unit.
    float scaleFactor() const;
    // The canvas size in reference units.
    glm::vec2 size() const;
    glm::vec2 canvasToScreen(const glm::vec2& canvasPoint) const;
    glm::vec2 screenToCanvas(const glm::vec2& screenPoint) const;

    // The scale for a screen and reference, as above; 1 for a reference
    // without area.
    static float scaleFor(const glm::vec2& screen, const glm::vec2& reference, float match);

    static void describe(TypeBuilder<Canvas>& t) {
        t.field("referenceResolution", &Canvas::referenceResolution)
            .field("matchWidthOrHeight", &Canvas::matchWidthOrHeight)
            .field("sortOrder", &Canvas::sortOrder);
    }
};

}  // namespace rr
