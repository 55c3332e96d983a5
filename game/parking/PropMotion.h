#pragma once

// Stepping the moving props towards their stops. Both steps land on the
// target once it is within reach; "arrived" allows for the rounding of a
// world pose written through a parent's transform and read back.

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <algorithm>
#include <cmath>

namespace rr::props {

inline glm::vec3 moveTowards(const glm::vec3& from, const glm::vec3& to, float maxStep) {
    const glm::vec3 d = to - from;
    const float length = glm::length(d);
    if (length <= maxStep || length == 0.0f) return to;
    return from + d / length * maxStep;
}

// The smallest angle between two orientations, in degrees.
inline float angleBetween(const glm::quat& a, const glm::quat& b) {
    const float dot = std::min(std::abs(glm::dot(a, b)), 1.0f);
    return glm::degrees(2.0f * std::acos(dot));
}

inline glm::quat rotateTowards(const glm::quat& from, const glm::quat& to, float maxDegrees) {
    const float angle = angleBetween(from, to);
    if (angle <= maxDegrees || angle == 0.0f) return to;
    return glm::slerp(from, to, std::max(maxDegrees, 0.0f) / angle);
}

// The signed difference b - a of two angles in degrees, wrapped to (-180, 180].
inline float deltaAngle(float a, float b) {
    float d = std::fmod(b - a, 360.0f);
    if (d > 180.0f) d -= 360.0f;
    if (d <= -180.0f) d += 360.0f;
    return d;
}

inline constexpr float kArrivedDistance = 1e-4f;  // world units
inline constexpr float kArrivedDegrees = 1e-2f;

inline bool arrived(const glm::vec3& at, const glm::vec3& target) {
    return glm::length(target - at) <= kArrivedDistance;
}

inline bool arrivedAngle(float degrees, float targetDegrees) {
    return std::abs(deltaAngle(degrees, targetDegrees)) <= kArrivedDegrees;
}

}  // namespace rr::props
