#include "engine/camera/FollowCamera.h"

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>

#include "engine/camera/CameraRegistry.h"
#include "engine/core/World.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"

namespace rr {

namespace {

// How much of the way to close in one step of dt: frame-rate independent.
float blend(float rate, float dt) {
    return rate <= 0.0f ? 1.0f : 1.0f - std::exp(-rate * dt);
}

float wrap180(float degrees) {
    float d = std::fmod(degrees + 180.0f, 360.0f);
    if (d < 0.0f) d += 360.0f;
    return d - 180.0f;
}

// Bearing of a direction on the ground, degrees from +z towards +x; false when
// it points (nearly) straight up or down.
bool bearing(const glm::vec3& d, float& yaw) {
    if (d.x * d.x + d.z * d.z < 1e-8f) return false;
    yaw = glm::degrees(std::atan2(d.x, d.z));
    return true;
}

// The turn rate is smoothed at this rate a second (a knock's spike dies out),
// and the lead it gives is never more than this many degrees.
constexpr float kRateSmoothing = 10.0f;
constexpr float kMostLead = 30.0f;

// A target that moves farther than this in a frame (metres, and metres a
// second of the frame's time on top) was put somewhere else, not driven
// there: the camera cuts to it rather than flying across the town.
constexpr float kCutDistance = 15.0f;
constexpr float kCutSpeed = 100.0f;

const glm::vec3 kUp(0.0f, 1.0f, 0.0f);

glm::vec3 along(float yaw) {
    const float r = glm::radians(yaw);
    return {std::sin(r), 0.0f, std::cos(r)};
}

}  // namespace

void FollowCamera::describe(TypeBuilder<FollowCamera>& t) {
    t.field("target", &FollowCamera::target)
        .field("targetTag", &FollowCamera::targetTag)
        .field("distance", &FollowCamera::distance)
        .field("height", &FollowCamera::height)
        .field("lookAtHeight", &FollowCamera::lookAtHeight)
        .field("positionDamping", &FollowCamera::positionDamping)
        .field("rotationDamping", &FollowCamera::rotationDamping)
        .field("turnLead", &FollowCamera::turnLead)
        .field("obstacleLayers", &FollowCamera::obstacleLayers)
        .field("viewLayers", &FollowCamera::viewLayers)
        .field("clearance", &FollowCamera::clearance)
        .field("nearest", &FollowCamera::nearest)
        .field("shakeDecay", &FollowCamera::shakeDecay);
    t.op("findTarget", &FollowCamera::findTarget)
        .op("snap", &FollowCamera::snap)
        .op("detach", &FollowCamera::detach);
}

void FollowCamera::setTarget(SceneObject* object) {
    target = object;
    tracking_ = false;
}

void FollowCamera::findTarget() {
    SceneObject* now = target.get();
    if (now && !now->isBeingDestroyed() && now->activeInHierarchy() && now->compareTag(targetTag))
        return;
    // A car being replaced is still there until the end of the frame: skip it.
    for (SceneObject* o : world().findAllWithTag(targetTag))
        if (!o->isBeingDestroyed()) {
            setTarget(o);
            return;
        }
}

glm::vec3 FollowCamera::wantedPosition(const SceneObject& t) const {
    return t.position() + kUp * height - along(orbitYaw_) * distance;
}

void FollowCamera::look(const SceneObject& t) {
    const glm::vec3 dir = t.position() + glm::vec3(0.0f, lookAtHeight, 0.0f) - object().position();
    const float len = glm::length(dir);
    if (len < 1e-6f) return;
    const glm::vec3 f = dir / len;
    if (std::abs(f.y) > 0.9999f) return;  // straight above: no defined heading, keep the last
    object().setRotation(glm::quatLookAtLH(f, glm::vec3(0.0f, 1.0f, 0.0f)));
}

void FollowCamera::snap() {
    SceneObject* t = target.get();
    if (!t) return;
    float yaw = orbitYaw_;
    hadHeading_ = bearing(t->forward(), yaw);
    orbitYaw_ = lastHeading_ = yaw;
    tracking_ = true;
    pivot_ = lastTarget_ = t->position();
    reach_ = distance;
    rise_ = height;
    offset_ = glm::vec3(0.0f);
    short_ = 0.0f;
    rate_ = 0.0f;
    object().setPosition(wantedPosition(*t));
    look(*t);
}

void FollowCamera::begin() {
    // On the orbit as snap() would put it, but swung round to the side the
    // camera stands on, and with the way in from where it stands still to go
    // (closed at positionDamping).
    SceneObject* t = target.get();
    const glm::vec3 from = object().position();
    const glm::quat facing = object().rotation();
    snap();
    bearing(t->position() - from, orbitYaw_);
    offset_ = from - wantedPosition(*t);
    object().setPosition(from);
    object().setRotation(facing);
}

float FollowCamera::turnRate(const SceneObject& t, bool hasHeading, float heading, float dt) {
    // A body's own spin, where it has one: the pose only changes at physics
    // steps, which do not fall on every frame.
    float rate = 0.0f;
    if (const Rigidbody* body = t.getComponent<Rigidbody>();
        body && body->inWorld() && !body->isKinematic)
        rate = glm::degrees(body->angularVelocity().y);
    else if (hasHeading && hadHeading_)
        rate = wrap180(heading - lastHeading_) / dt;
    lastHeading_ = heading;
    hadHeading_ = hasHeading;
    rate_ += (rate - rate_) * blend(kRateSmoothing, dt);
    return rate_;
}

void FollowCamera::attachTo(SceneObject& rig) {
    object().setParent(&rig, false);
    object().setLocalPosition(glm::vec3(0.0f));
    object().setLocalRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    tracking_ = false;
}

void FollowCamera::detach() {
    object().setParent(nullptr, true);
    tracking_ = false;
}

void FollowCamera::onEnable() {
    tracking_ = false;  // it may have been moved while off (on a rig)
    CameraRegistry::enabled(*this);
}

void FollowCamera::onDisable() {
    CameraRegistry::disabled(*this);
}

void FollowCamera::start() {
    if (!target) findTarget();
}

void FollowCamera::shake(float strength) {
    trauma_ = std::clamp(trauma_ + std::max(strength, 0.0f), 0.0f, 1.0f);
}

namespace {

bool partOf(const SceneObject* o, const SceneObject& root) {
    for (; o; o = o->parent())
        if (o == &root) return true;
    return false;
}

}  // namespace

float FollowCamera::clearTo(const SceneObject& t, const glm::vec3& from, const glm::vec3& dir,
                            float length) const {
    PhysicsWorld* physics = PhysicsWorld::of(world());
    if (!physics) return length;
    float best = length;
    // Solid things first (the target's own body is stepped past), then the
    // view-only triggers.
    glm::vec3 at = from;
    float travelled = 0.0f;
    for (int i = 0; i < 4 && travelled < best; ++i) {
        const auto hit = physics->raycast(at, dir, best - travelled,
                                          static_cast<uint32_t>(obstacleLayers), false);
        if (!hit) break;
        if (!partOf(hit->object.get(), t)) {
            best = travelled + hit->distance;
            break;
        }
        travelled += hit->distance + 0.02f;
        at = from + dir * travelled;
    }
    if (viewLayers != 0)
        if (const auto hit =
                physics->raycast(from, dir, best, static_cast<uint32_t>(viewLayers), true);
            hit && !partOf(hit->object.get(), t))
            best = std::min(best, hit->distance);
    return best;
}

void FollowCamera::lateUpdate() {
    SceneObject* t = target.get();
    if (!t) return;
    if (!tracking_) begin();
    const float dt = time().deltaTime;
    if (dt <= 0.0f) return;
    if (glm::distance(t->position(), lastTarget_) > kCutDistance + kCutSpeed * dt) snap();
    lastTarget_ = t->position();
    float heading = orbitYaw_;
    const bool hasHeading = bearing(t->forward(), heading);
    const float rate = turnRate(*t, hasHeading, heading, dt);
    const float lead = turnLead > 0.0f ? std::clamp(rate * turnLead, -kMostLead, kMostLead) : 0.0f;
    orbitYaw_ =
        wrap180(orbitYaw_ + wrap180(heading + lead - orbitYaw_) * blend(rotationDamping, dt));
    // It orbits a trailed copy of the target; the state is its own, so a
    // moving rig above it or the last jolt does not drag it along. The way
    // still to go after taking up a chase closes as the trail does.
    const float follow = blend(positionDamping, dt);
    pivot_ += (t->position() - pivot_) * follow;
    reach_ += (distance - reach_) * follow;
    rise_ += (height - rise_) * follow;
    offset_ *= 1.0f - follow;
    glm::vec3 pos = pivot_ + kUp * rise_ - along(orbitYaw_) * reach_ + offset_;
    // In front of whatever stands between the car and the camera, at once;
    // back out at the usual damping.
    short_ *= 1.0f - follow;
    const glm::vec3 pivot = t->position() + kUp * lookAtHeight;
    const glm::vec3 out = pos - pivot;
    const float reach = glm::length(out);
    pulledIn_ = false;
    if (reach > nearest) {
        const glm::vec3 dir = out / reach;
        const float free = clearTo(*t, pivot, dir, reach + clearance) - clearance;
        pulledIn_ = free < reach;
        float at = std::max(reach - short_, nearest);
        if (free < at) at = std::max(free, nearest);
        short_ = reach - at;
        pos = pivot + dir * at;
    } else {
        short_ = 0.0f;
    }
    object().setPosition(pos);
    look(*t);
    // The jolt goes on top of the chase and is not remembered by it.
    if (trauma_ > 0.0f) {
        shakeTime_ += dt;
        const float a = trauma_ * trauma_ * 0.5f;
        const float k = shakeTime_ * 31.0f;
        const glm::vec3 jolt(std::sin(k * 1.3f) + std::sin(k * 2.9f) * 0.5f,
                             std::sin(k * 1.7f + 1.0f) + std::sin(k * 3.3f) * 0.5f,
                             std::sin(k * 1.1f + 2.0f) * 0.5f);
        object().setPosition(pos + jolt * (a / 1.5f));
        trauma_ = std::max(0.0f, trauma_ - shakeDecay * dt);
    }
}

}  // namespace rr
