/*
 * Turns waypoints into a smooth curve that can be read by distance travelled. The constructor
 * drops repeated points, then walks the segments once and records samples of distance against
 * segment and parameter in table_. Later queries clamp or wrap the distance, look up the two
 * neighbouring samples, interpolate the parameter and evaluate the curve there. Distances in the
 * table never decrease, which the binary search needs, and the table stays empty when fewer than
 * two points are left.
 */
#include "engine/path/Spline.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace rr {

namespace {

constexpr float kSamepoint = 1e-5f;
// Samples per world unit of chord when measuring a segment, within bounds:
// short segments still get a curve's worth, long ones stay cheap.
constexpr float kSamplesPerUnit = 4.0f;
constexpr int kMinSamples = 16;
constexpr int kMaxSamples = 512;

// Centripetal knot spacing, kept off zero.
float knot(const glm::vec3& a, const glm::vec3& b) {
    // The square root is what makes the spacing centripetal: a chord of 4 gives a knot step of 2.
    // The floor keeps evaluate's divisors above zero when control points coincide.
    return std::max(std::sqrt(glm::length(b - a)), 1e-4f);
}

}  // namespace

CatmullRomSpline::CatmullRomSpline(const std::vector<glm::vec3>& points, bool closed)
    : closed_(closed) {
    for (const glm::vec3& p : points)
        if (points_.empty() || glm::length(p - points_.back()) > kSamepoint) points_.push_back(p);
    // The wrap in control() already leads from the last point to the first, so a repeated first
    // point would add a segment of no length.
    if (closed_ && points_.size() > 1 &&
        glm::length(points_.back() - points_.front()) <= kSamepoint)
        points_.pop_back();

    const size_t segments = segmentCount();
    float total = 0.0f;
    for (size_t s = 0; s < segments; ++s) {
        const float chord = glm::length(control(static_cast<std::ptrdiff_t>(s) + 1) -
                                        control(static_cast<std::ptrdiff_t>(s)));
        // A chord of 10 gets 40 samples, a chord of 1 is raised to 16 and a chord of 200 is cut to
        // 512.
        const int n = std::clamp(static_cast<int>(std::ceil(chord * kSamplesPerUnit)), kMinSamples,
                                 kMaxSamples);
        glm::vec3 prev = evaluate(s, 0.0f);
        table_.push_back({total, static_cast<unsigned>(s), 0.0f});
        for (int j = 1; j <= n; ++j) {
            const float u = static_cast<float>(j) / static_cast<float>(n);
            const glm::vec3 p = evaluate(s, u);
            total += glm::length(p - prev);
            prev = p;
            // The end of a segment is the start of the next one; only the last is kept.
            if (j < n || s + 1 == segments) table_.push_back({total, static_cast<unsigned>(s), u});
        }
    }
    length_ = total;
}

size_t CatmullRomSpline::segmentCount() const {
    if (points_.size() < 2) return 0;
    return closed_ ? points_.size() : points_.size() - 1;
}

glm::vec3 CatmullRomSpline::control(std::ptrdiff_t i) const {
    const auto n = static_cast<std::ptrdiff_t>(points_.size());
    // The second modulo brings a negative index back in range: with 4 points, -1 becomes 3.
    if (closed_) return points_[static_cast<size_t>(((i % n) + n) % n)];
    // An open curve's ends continue straight on, mirrored from the neighbour.
    if (i < 0) return 2.0f * points_.front() - points_[1];
    if (i >= n) return 2.0f * points_.back() - points_[static_cast<size_t>(n - 2)];
    return points_[static_cast<size_t>(i)];
}

glm::vec3 CatmullRomSpline::evaluate(size_t segment, float u) const {
    const auto s = static_cast<std::ptrdiff_t>(segment);
    const glm::vec3 p0 = control(s - 1), p1 = control(s), p2 = control(s + 1), p3 = control(s + 2);
    const float t0 = 0.0f;
    const float t1 = t0 + knot(p0, p1);
    const float t2 = t1 + knot(p1, p2);
    const float t3 = t2 + knot(p2, p3);
    const float t = t1 + (t2 - t1) * u;
    // Barry and Goldman's pyramid.
    const glm::vec3 a1 = ((t1 - t) * p0 + (t - t0) * p1) / (t1 - t0);
    const glm::vec3 a2 = ((t2 - t) * p1 + (t - t1) * p2) / (t2 - t1);
    const glm::vec3 a3 = ((t3 - t) * p2 + (t - t2) * p3) / (t3 - t2);
    const glm::vec3 b1 = ((t2 - t) * a1 + (t - t0) * a2) / (t2 - t0);
    const glm::vec3 b2 = ((t3 - t) * a2 + (t - t1) * a3) / (t3 - t1);
    return ((t2 - t) * b1 + (t - t1) * b2) / (t2 - t1);
}

float CatmullRomSpline::normalise(float distance) const {
    if (!closed_) return std::clamp(distance, 0.0f, length_);
    // fmod keeps the sign of the distance, so on a loop of length 10 a distance of -3 becomes 7.
    float d = std::fmod(distance, length_);
    if (d < 0.0f) d += length_;
    return d;
}

void CatmullRomSpline::locate(float distance, size_t& segment, float& u) const {
    // The first sample beyond the distance, and the one before it.
    auto it = std::upper_bound(table_.begin(), table_.end(), distance,
                               [](float d, const Sample& s) { return d < s.distance; });
    if (it == table_.end()) {
        segment = table_.back().segment;
        u = table_.back().u;
        return;
    }
    if (it == table_.begin()) {
        segment = it->segment;
        u = it->u;
        return;
    }
    const Sample& b = *it;
    const Sample& a = *(it - 1);
    // When the next sample opens the following segment at u = 0, that place is also the end of
    // this segment, so interpolation runs to 1 instead of back to 0.
    const float uEnd = b.segment == a.segment ? b.u : 1.0f;
    const float span = b.distance - a.distance;
    const float f = span > 0.0f ? (distance - a.distance) / span : 0.0f;
    segment = a.segment;
    u = a.u + (uEnd - a.u) * f;
}

glm::vec3 CatmullRomSpline::pointAt(float distance) const {
    if (points_.empty()) return glm::vec3(0.0f);
    if (table_.empty()) return points_.front();
    size_t segment = 0;
    float u = 0.0f;
    locate(normalise(distance), segment, u);
    return evaluate(segment, u);
}

glm::vec3 CatmullRomSpline::tangentAt(float distance) const {
    if (table_.empty() || length_ <= 0.0f) return glm::vec3(0.0f);
    size_t segment = 0;
    float u = 0.0f;
    locate(normalise(distance), segment, u);
    constexpr float h = 1e-3f;
    // At the ends of a segment the difference becomes one-sided, since u must stay within 0..1.
    const float lo = std::max(0.0f, u - h), hi = std::min(1.0f, u + h);
    glm::vec3 d = evaluate(segment, hi) - evaluate(segment, lo);
    // Coinciding samples have no direction to normalise, so the chord is used.
    if (glm::length(d) < 1e-9f)
        d = control(static_cast<std::ptrdiff_t>(segment) + 1) -
            control(static_cast<std::ptrdiff_t>(segment));
    return glm::normalize(d);
}

}  // namespace rr
