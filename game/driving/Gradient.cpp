/*
 * Finds the lowest and highest coordinate of a mesh along one axis, then gives each vertex the
 * blend for its place between them.
 */
#include "game/driving/Gradient.h"

#include <algorithm>

namespace rr {

namespace {
Color lerp(const Color& a, const Color& b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
            a.a + (b.a - a.a) * t};
}
}  // namespace

Color Gradient::colourAt(float t) const {
    return colourBool ? lerp(Color2, Color1, t) : lerp(Color4, Color3, t);
}

void Gradient::ModifyMesh(std::vector<UiVertex>& vertices) const {
    if (!isActiveAndEnabled() || vertices.empty()) return;
    auto along = [this](const UiVertex& v) {
        return Horizontal ? v.position.x : v.position.y;
    };
    float lowest = along(vertices.front());
    float highest = lowest;
    for (const UiVertex& v : vertices) {
        lowest = std::min(lowest, along(v));
        highest = std::max(highest, along(v));
    }
    // A flat mesh has no extent to spread the colours over: it takes the start colour.
    const float extent = highest - lowest;
    // With coordinates from -20 to 20, a vertex at 10 gets (10 + 20) / 40 = 0.75, three quarters
    // of the way to the end colour.
    for (UiVertex& v : vertices)
        v.color = colourAt(extent > 0.0f ? (along(v) - lowest) / extent : 0.0f);
}

}  // namespace rr
