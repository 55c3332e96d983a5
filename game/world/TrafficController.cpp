#include "game/world/TrafficController.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include <glm/gtc/quaternion.hpp>

#include "engine/core/World.h"
#include "engine/path/PathFollower.h"
#include "engine/path/SplinePath.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "game/startup/SavedGame.h"
#include "game/startup/StoreKeys.h"

namespace rr {

namespace {

// The levels whose tutorials teach overtaking: their markers leave the car alone.
bool overtakingLevel(int32_t level) {
    return level == 9 || level == 10;
}

}  // namespace

void TrafficController::start() {
    Spline = Ref<PathFollower>(getComponent<PathFollower>());
}

void TrafficController::CheckSensors() {
    SceneObject& car = object();
    struct Ray {
        glm::vec3 origin;
        glm::vec3 direction;
    };
    Ray rays[3] = {{car.position() + sensorOrigin, car.forward()}, {}, {}};
    const Ref<SceneObject>* sides[2] = {&LeftRaycastPosition, &RightRaycastPosition};
    for (int i = 0; i < 2; ++i)
        if (SceneObject* s = sides[i]->get()) rays[i + 1] = {s->position(), s->forward()};
    for (int i = 0; i < 3; ++i) directions_[i] = rays[i].direction;

    PhysicsWorld* physics = PhysicsWorld::of(world());
    if (!physics) return;
    // The first ray that hits anything decides; a wall in the centre ray
    // hides whatever the side rays would see.
    std::optional<RaycastHit> hit;
    for (const Ray& r : rays) {
        hit = physics->raycast(r.origin, r.direction, SensorLength, static_cast<uint32_t>(layer));
        if (hit) break;
    }
    if (!hit) {
        if (!Colliding) ApplyBrakes = false;
        return;
    }
    // What was met is the body the collider belongs to, as a car's parts
    // (the player's body and cabin) carry no tag of their own.
    SceneObject* met = hit->rigidbody ? &hit->rigidbody->object() : hit->object.get();
    if (!met || !(met->compareTag("traffic") || met->compareTag("Player"))) return;
    if (met->name() == kOvertakingOnMarker)
        ActivateOvertakingCollider();
    else if (met->name() == kOvertakingOffMarker)
        DeactivateOvertakingCollider();
    else
        ApplyBrakes = true;
}

void TrafficController::Move() {
    const float dt = time().deltaTime;
    PathFollower* follower = Spline.get();
    if (ApplyBrakes) {
        if (useBrakeLights) setLamps(true);
        // A dead stop: no slowing down.
        currentSpeed = 0.0f;
        if (follower) follower->speed = 0.0f;
    } else {
        const float spin = WheelRotatingSpeed_ * 100.0f * dt;
        for (const Ref<SceneObject>& w : Wheel)
            if (SceneObject* wheel = w.get()) wheel->rotate({spin, 0.0f, 0.0f});
        steer(dt);
        const float t = std::clamp(dt * SensorLength / kSensorToAcceleration, 0.0f, 1.0f);
        currentSpeed += (carSpeed - currentSpeed) * t;
        if (follower) follower->speed = currentSpeed;
        setLamps(false);
    }
    const float u = std::clamp(currentSpeed, 0.0f, 1.0f);
    WheelRotatingSpeed_ += (carSpeed - WheelRotatingSpeed_) * u;
}

// The front wheels turn to the lock a car of this wheel base needs for the
// path's bend midway between its axles (where the wheels' places say they
// are), easing there in about a tenth of a second. Each turn is the change
// since the last frame about the car's up axis, so the spin is kept.
void TrafficController::steer(float dt) {
    const PathFollower* follower = Spline.get();
    const SplinePath* path = follower ? follower->path.get() : nullptr;
    if (!path || frontWheels.empty() || dt <= 0.0f) return;
    float front = 0.0f, rear = 0.0f;
    int fronts = 0, rears = 0;
    for (const Ref<SceneObject>& w : Wheel) {
        const SceneObject* wheel = w.get();
        if (!wheel) continue;
        const bool steered = std::any_of(frontWheels.begin(), frontWheels.end(),
                                         [&](const Ref<SceneObject>& f) { return f.get() == wheel; });
        (steered ? front : rear) += wheel->localPosition().z;
        ++(steered ? fronts : rears);
    }
    if (!fronts || !rears) return;
    front /= static_cast<float>(fronts);
    rear /= static_cast<float>(rears);
    const float base = front - rear;
    if (base <= 0.0f) return;
    // The object's origin is where it is on the path; its axles are behind or
    // ahead of it by their z. Over one wheel base the path turns by `turn`
    // radians: the lock is atan(base / radius), that is atan(turn).
    const float middle = follower->distance + (front + rear) / 2;
    const glm::vec3 a = path->tangentAt(middle - base / 2), b = path->tangentAt(middle + base / 2);
    const float turn = std::atan2(a.z * b.x - a.x * b.z, a.x * b.x + a.z * b.z);
    const float target =
        std::clamp(glm::degrees(std::atan(turn)), -kMaxSteerDegrees, kMaxSteerDegrees);
    const float next = steer_ + (target - steer_) * std::min(1.0f, dt * 10.0f);
    const glm::quat by = glm::angleAxis(glm::radians(next - steer_), glm::vec3(0.0f, 1.0f, 0.0f));
    steer_ = next;
    for (const Ref<SceneObject>& w : frontWheels)
        if (SceneObject* wheel = w.get()) wheel->setLocalRotation(by * wheel->localRotation());
}

void TrafficController::setLamps(bool on) const {
    for (const Ref<SceneObject>& lamp : brakeLights)
        if (SceneObject* o = lamp.get()) o->setActive(on);
}

void TrafficController::ActivateOvertakingCollider() {
    if (overtakingLevel(savedGame(*this).getInt(keys::kCurrentLevel))) return;
    ApplyBrakes = false;
    if (SceneObject* zones = overTakingColliders.get()) zones->setActive(true);
}

void TrafficController::DeactivateOvertakingCollider() {
    ApplyBrakes = false;
    if (SceneObject* zones = overTakingColliders.get()) zones->setActive(false);
}

void TrafficController::StartMoving() {
    if (Colliding) {
        invoke(&TrafficController::StartMoving, kRetrySeconds);
        return;
    }
    ApplyBrakes = false;
    stop = false;
}

void TrafficController::describe(TypeBuilder<TrafficController>& t) {
    using T = TrafficController;
    t.field("layer", &T::layer)
        .field("ApplyBrakes", &T::ApplyBrakes)
        .field("carSpeed", &T::carSpeed)
        .field("currentSpeed", &T::currentSpeed)
        .field("SensorLength", &T::SensorLength)
        .field("sensorOrigin", &T::sensorOrigin)
        .field("Wheel", &T::Wheel)
        .field("frontWheels", &T::frontWheels)
        .field("brakeLights", &T::brakeLights)
        .field("useBrakeLights", &T::useBrakeLights)
        .field("Colliding", &T::Colliding)
        .field("stop", &T::stop)
        .field("LeftRaycastPosition", &T::LeftRaycastPosition)
        .field("RightRaycastPosition", &T::RightRaycastPosition)
        .field("Spline", &T::Spline)
        .field("overTakingColliders", &T::overTakingColliders);
    t.op("ActivateOvertakingCollider", &T::ActivateOvertakingCollider)
        .op("DeactivateOvertakingCollider", &T::DeactivateOvertakingCollider)
        .op("StartMoving", &T::StartMoving);
}

}  // namespace rr
