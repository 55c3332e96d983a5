#pragma once

// A centripetal Catmull-Rom curve through control points, open or closed,
// measured by arc length so a follower can move along it at a set speed.
// Centripetal knots keep the curve from looping or overshooting where
// waypoints are spaced unevenly, as city paths are.

#include <glm/vec3.hpp>

#include <cstddef>
#include <vector>

namespace rr {

class CatmullRomSpline {
public:
    CatmullRomSpline() = default;
    // Points closer than a hundredth of a millimetre to the one before count
    // once; a closed curve's last point equal to its first is dropped too.
    CatmullRomSpline(const std::vector<glm::vec3>& points, bool closed);

    bool closed() const { return closed_; }
    // The points the curve passes through, after dropping repeats.
    const std::vector<glm::vec3>& points() const { return points_; }
    float length() const { return length_; }

    // The point `distance` along the curve from its first point; clamped to
    // the ends on an open curve, wrapped on a closed one. A single point is
    // the curve everywhere; no points is the origin.
    glm::vec3 pointAt(float distance) const;
    // Unit direction of travel there (towards the end); zero when the curve
    // has no length.
    glm::vec3 tangentAt(float distance) const;

private:
    struct Sample {
        float distance;  // from the start
        unsigned segment;
        float u;  // 0..1 within the segment
    };
    glm::vec3 evaluate(size_t segment, float u) const;
    glm::vec3 control(std::ptrdiff_t i) const;  // with the phantom points of an open curve
    size_t segmentCount() const;
    // The segment and its parameter at a distance (already clamped or wrapped).
    void locate(float distance, size_t& segment, float& u) const;
    float normalise(float distance) const;

    std::vector<glm::vec3> points_;
    bool closed_ = false;
    std::vector<Sample> table_;
    float length_ = 0.0f;
};

}  // namespace rr
