#pragma once

// Where UI elements are. Two spaces:
//   canvas space  reference units of the root canvas (1920 x 1080 at a
//                 height-matched landscape screen), origin at the canvas's
//                 bottom-left corner, y up like the rest of the scene;
//   screen space  pixels, origin at the top-left corner, y down, as pointer
//                 events arrive from the window.
// Layout is computed on demand from the scene's state, so whatever a script or
// an animation changed is seen by the next query.

#include <glm/mat3x3.hpp>
#include <glm/vec2.hpp>

#include <array>
#include <functional>
#include <optional>

namespace rr {

class Canvas;
class SceneObject;
class World;

struct UiRect {
    glm::vec2 min{0.0f};
    glm::vec2 max{0.0f};

    glm::vec2 size() const { return max - min; }
    glm::vec2 center() const { return (min + max) * 0.5f; }
    bool contains(const glm::vec2& p) const {
        return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y;
    }
    bool operator==(const UiRect&) const = default;
};

// An element's rect and the 2D transform from its local space (origin at its
// pivot) to canvas space.
struct UiPlacement {
    const Canvas* canvas = nullptr;  // the root canvas
    glm::mat3 toCanvas{1.0f};
    UiRect rect;  // local, relative to the pivot

    glm::vec2 toCanvasPoint(const glm::vec2& local) const;
    // Corners in canvas space: bottom-left, top-left, top-right, bottom-right.
    std::array<glm::vec2, 4> canvasCorners() const;
    UiRect canvasBounds() const;  // axis-aligned around the corners
    glm::vec2 canvasCenter() const { return toCanvasPoint(rect.center()); }
    // False for a point outside, and for an element scaled to nothing.
    bool containsCanvasPoint(const glm::vec2& p) const;
};

// What the CanvasGroups above an element (and on it) make of it.
struct UiGroupState {
    float alpha = 1.0f;
    bool interactable = true;
    bool blocksRaycasts = true;
};

// The placement of an object under a canvas (the object itself may be the
// canvas), active or not; nullopt when no canvas is at or above it.
std::optional<UiPlacement> placeUi(const SceneObject& object);
// A child laid out inside its parent's placement: its RectTransform if it has
// one, else its rect is the parent's; then its local position, Z rotation and
// scale.
UiPlacement placeChild(const UiPlacement& parent, const SceneObject& child);
// The combined CanvasGroup state of an object and its ancestors.
UiGroupState groupStateOf(const SceneObject& object);
UiGroupState applyGroups(UiGroupState parent, const SceneObject& object);
// The outermost object with a Canvas at or above `object`, or null.
const Canvas* rootCanvasOf(const SceneObject& object);

// One element met while walking the UI in draw order.
struct UiNode {
    SceneObject& object;
    const Canvas& canvas;  // its root canvas
    const UiPlacement& placement;
    const UiGroupState& group;
    // Canvas-space rect outside which it is neither drawn nor hit (inside a
    // scroll view); none when it is not clipped.
    const std::optional<UiRect>& clip;
};

// Visits every active element under the active root canvases in draw order
// (the children of a scroll view clipped to its rect):
// canvases by sort order (then load order), each tree parent first, children
// in order. What comes later is drawn on top. A disabled canvas hides its tree.
void walkUi(const World& world, const std::function<void(const UiNode&)>& visit);

}  // namespace rr
