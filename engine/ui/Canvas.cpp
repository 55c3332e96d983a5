/*
 * Converts between screen pixels and canvas units, working the scale out anew on each call.
 */
#include "engine/ui/Canvas.h"

#include <algorithm>
#include <cmath>

#include "engine/core/World.h"
#include "engine/ui/UiSystem.h"

namespace rr {

float Canvas::scaleFor(const glm::vec2& screen, const glm::vec2& reference, float match) {
    // Keeps the logarithms finite and the scale above zero, as size() and screenToCanvas() divide
    // by it.
    if (reference.x <= 0.0f || reference.y <= 0.0f || screen.x <= 0.0f || screen.y <= 0.0f)
        return 1.0f;
    const float m = std::clamp(match, 0.0f, 1.0f);
    const float logWidth = std::log2(screen.x / reference.x);
    const float logHeight = std::log2(screen.y / reference.y);
    // Blending logarithms is geometric: ratios 2 and 0.5 at match 0.5 have logs 1 and -1, which
    // meet at 0 and give scale 1.
    return std::exp2(logWidth + (logHeight - logWidth) * m);
}

glm::vec2 Canvas::screenSize() const {
    if (const UiSystem* ui = world().system<UiSystem>()) return glm::vec2(ui->screenSize());
    return referenceResolution;
}

float Canvas::scaleFactor() const {
    return scaleFor(screenSize(), referenceResolution, matchWidthOrHeight);
}

glm::vec2 Canvas::size() const {
    return screenSize() / scaleFactor();
}

glm::vec2 Canvas::canvasToScreen(const glm::vec2& p) const {
    const float s = scaleFactor();
    // Canvas y runs up from the bottom edge, screen y down from the top.
    return {p.x * s, screenSize().y - p.y * s};
}

glm::vec2 Canvas::screenToCanvas(const glm::vec2& p) const {
    const float s = scaleFactor();
    return {p.x / s, (screenSize().y - p.y) / s};
}

}  // namespace rr
