/*
 * Sets the anchor fields for code-built layouts and reads the placed result back in local, canvas
 * or screen space, asking placement() again on each call so that a changed field shows in the next
 * read.
 */
#include "engine/ui/RectTransform.h"

#include <glm/common.hpp>

#include "engine/ui/Canvas.h"

namespace rr {

void RectTransform::stretch(const glm::vec2& min, const glm::vec2& max) {
    anchorMin = min;
    anchorMax = max;
    anchoredPosition = glm::vec2(0.0f);
    sizeDelta = glm::vec2(0.0f);
}

void RectTransform::place(const glm::vec2& anchor, const glm::vec2& position,
                          const glm::vec2& size) {
    anchorMin = anchorMax = anchor;
    anchoredPosition = position;
    sizeDelta = size;
}

UiRect RectTransform::rect() const {
    auto p = placement();
    return p ? p->rect : UiRect{};
}

UiRect RectTransform::canvasRect() const {
    auto p = placement();
    return p ? p->canvasBounds() : UiRect{};
}

std::array<glm::vec2, 4> RectTransform::screenCorners() const {
    auto p = placement();
    if (!p) return {};
    auto corners = p->canvasCorners();
    // Corners are converted one by one, so a turned element keeps its true outline.
    for (auto& c : corners) c = p->canvas->canvasToScreen(c);
    return corners;
}

UiRect RectTransform::screenRect() const {
    auto p = placement();
    if (!p) return {};
    auto corners = screenCorners();
    // Starting from a real corner, not a zero rect, keeps the screen origin out of the bounds.
    UiRect b{corners[0], corners[0]};
    for (const auto& c : corners) {
        b.min = glm::min(b.min, c);
        b.max = glm::max(b.max, c);
    }
    return b;
}

}  // namespace rr
