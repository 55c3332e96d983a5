#include "game/world/TrafficController.h"

#include <algorithm>
#include <optional>

#include "engine/core/World.h"
#include "engine/path/PathFollower.h"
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
        const float t = std::clamp(dt * SensorLength / kSensorToAcceleration, 0.0f, 1.0f);
        currentSpeed += (carSpeed - currentSpeed) * t;
        if (follower) follower->speed = currentSpeed;
        setLamps(false);
    }
    const float u = std::clamp(currentSpeed, 0.0f, 1.0f);
    WheelRotatingSpeed_ += (carSpeed - WheelRotatingSpeed_) * u;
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
