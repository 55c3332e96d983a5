#pragma once

// SplinePath: an authored path for PathFollower. Its waypoints are either the
// `points` list (in the path object's own space) or, when that is empty, the
// path object's children in order. The curve is a centripetal Catmull-Rom
// through them, open or closed, and follows the waypoints when they move.
//
//   {"name": "Route 3", "components": [{"type": "SplinePath", "fields": {"closed": true}}],
//    "children": [{"name": "wp0", "position": [0, 0, 0]}, {"name": "wp1", ...}]}

#include <vector>

#include "engine/core/SceneObject.h"
#include "engine/path/Spline.h"

namespace rr {

class SplinePath : public Component {
public:
    std::vector<glm::vec3> points;  // path-local; empty: use the children
    bool closed = false;

    // The waypoints in world space now.
    std::vector<glm::vec3> waypoints() const;
    // The curve through the current waypoints (rebuilt when they moved).
    const CatmullRomSpline& curve() const;
    float length() const { return curve().length(); }
    glm::vec3 pointAt(float distance) const { return curve().pointAt(distance); }
    glm::vec3 tangentAt(float distance) const { return curve().tangentAt(distance); }

    static void describe(TypeBuilder<SplinePath>& t) {
        t.field("points", &SplinePath::points).field("closed", &SplinePath::closed);
    }

private:
    mutable CatmullRomSpline curve_;
    mutable std::vector<glm::vec3> builtFrom_;
    mutable bool builtClosed_ = false;
    mutable bool built_ = false;
};

}  // namespace rr
