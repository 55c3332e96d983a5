#include "game/world/arrowController.h"

#include <glm/geometric.hpp>

#include <algorithm>

#include "engine/core/World.h"
#include "engine/path/PathFollower.h"
#include "game/driving/PlayerScript.h"

namespace rr {

namespace {

// The player's car: the object carrying the PlayerScript (driving mode only).
SceneObject* findPlayerCar(const World& world) {
    PlayerScript* p = world.findObjectOfType<PlayerScript>();
    return p ? &p->object() : nullptr;
}

}  // namespace

void arrowController::start() {
    target_ = Ref<SceneObject>(findPlayerCar(world()));
    Spline = Ref<PathFollower>(getComponent<PathFollower>());
}

void arrowController::update() {
    if (time().frameCount % 5 != 0) return;
    SceneObject* car = target_.get();
    if (!car) return;
    dist_ = glm::distance(car->position(), object().position());
    Move();
}

void arrowController::Move() {
    // The follower gets the speed reached so far; the new one goes out next time.
    if (PathFollower* f = Spline.get()) f->speed = currentSpeed;
    const float t = std::min(time().deltaTime * 10.0f, 1.0f);
    currentSpeed += (speed - currentSpeed) * t;
}

void arrowController::describe(TypeBuilder<arrowController>& t) {
    using T = arrowController;
    t.field("speed", &T::speed)
        .field("currentSpeed", &T::currentSpeed)
        .field("damping", &T::damping)
        .field("DistanceFromWaypoint", &T::DistanceFromWaypoint)
        .field("arrow", &T::arrow)
        .field("Spline", &T::Spline);
    t.op("Move", &T::Move);
}

}  // namespace rr
