#include "engine/path/SplinePath.h"

namespace rr {

std::vector<glm::vec3> SplinePath::waypoints() const {
    std::vector<glm::vec3> out;
    if (!points.empty()) {
        out.reserve(points.size());
        for (const glm::vec3& p : points) out.push_back(object().transformPoint(p));
        return out;
    }
    out.reserve(object().childCount());
    for (const auto& child : object().children())
        if (!child->isBeingDestroyed()) out.push_back(child->position());
    return out;
}

const CatmullRomSpline& SplinePath::curve() const {
    // Comparing a few dozen points is cheaper than a rebuild and cannot miss a
    // waypoint moved earlier in the same frame.
    std::vector<glm::vec3> now = waypoints();
    if (!built_ || now != builtFrom_ || closed != builtClosed_) {
        curve_ = CatmullRomSpline(now, closed);
        builtFrom_ = std::move(now);
        builtClosed_ = closed;
        built_ = true;
    }
    return curve_;
}

}  // namespace rr
