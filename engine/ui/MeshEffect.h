#pragma once

// A component beside a UI image that changes the image's mesh after it is
// laid out and before it is drawn: a colour gradient over a panel, say. The
// renderer hands it the image's vertices in the rect's own units (x right,
// y up, the rect's pivot at 0, 0), each with the image's colour; what the
// effect leaves in `color` is what the vertex is drawn with, before the alpha
// of the CanvasGroups above; it keeps the vertices it is given (adding one
// draws nothing more). A frame in nine slices hands every corner of its
// slices, so an effect sees the whole rect. Only enabled effects on an active
// object are run; the first one on the object counts.

#include <glm/vec2.hpp>

#include <vector>

#include "engine/core/Component.h"

namespace rr {

struct UiVertex {
    glm::vec2 position{0.0f};
    Color color = Color::white();
};

class MeshEffect : public Component {
public:
    virtual void ModifyMesh(std::vector<UiVertex>& vertices) const = 0;
};

}  // namespace rr
