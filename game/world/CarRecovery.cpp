/*
 * Watches the car on each frame and steps in when it cannot get going, strays from the route or
 * tips over. update() runs a timer for each of these; the standing one first shows a hint, and
 * whichever runs out calls recover(), unless an active road end is close. lastRoutePoint() serves
 * both: update() uses only the distance, recover() the point and bearing. The RoadBlockDetector on
 * the same object does the put-back, and while its timer runs the three counts are held at zero.
 */
#include "game/world/CarRecovery.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

#include "engine/core/World.h"
#include "engine/input/PressControl.h"
#include "engine/ui/Text.h"
#include "engine/vehicle/CarController.h"
#include "game/driving/AutopilotRoute.h"
#include "game/driving/GameplayManager.h"
#include "game/world/RoadBlockDetector.h"

namespace rr {

namespace {

bool held(const Ref<PressControl>& c) {
    return c && c->pressed() && std::abs(c->value()) > 0.0f;
}

}  // namespace

// Finds the nearest route segment on the ground plane, ignoring height, and answers with that
// segment's start; on a tie the earlier segment wins. Yaw 0 points along +z: a segment from (0, 0,
// 0) to (10, 0, 0) gives atan2(10, 0), which is 90 degrees.
bool CarRecovery::lastRoutePoint(const AutopilotRoute& route, const glm::vec3& position,
                                 glm::vec3& point, float& yawDegrees, float* distance) {
    const size_t n = route.waypoints.size();
    if (n < 2) return false;
    const glm::vec2 p(position.x, position.z);
    float best = 1e30f;
    size_t seg = 0;
    for (size_t i = 0; i + 1 < n; ++i) {
        const glm::vec3 a3 = route.pointOf(i), b3 = route.pointOf(i + 1);
        const glm::vec2 a(a3.x, a3.z), b(b3.x, b3.z);
        const glm::vec2 ab = b - a;
        const float len2 = glm::dot(ab, ab);
        // Two waypoints at the same place count as one point, which avoids dividing by zero.
        const float t = len2 > 1e-6f ? std::clamp(glm::dot(p - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
        const float d = glm::distance(p, a + ab * t);
        if (d < best) {
            best = d;
            seg = i;
        }
    }
    const glm::vec3 a = route.pointOf(seg), b = route.pointOf(seg + 1);
    point = a;
    yawDegrees = glm::degrees(std::atan2(b.x - a.x, b.z - a.z));
    if (distance) *distance = best;
    return true;
}

bool CarRecovery::roadEndNear() const {
    const glm::vec3 at = object().position();
    for (SceneObject* o : world().findAllWithTag(RoadBlockDetector::kRoadEndTag))
        if (o->activeInHierarchy() && glm::distance(o->position(), at) < roadEndDistance)
            return true;
    return false;
}

void CarRecovery::showHint(const CarController& car) {
    if (Text* t = hintText.get()) t->text = car.semiAutomatic ? gearHint : brakeHint;
    if (SceneObject* h = hint.get()) h->setActive(true);
    hintShown_ = true;
    hintLeft_ = hintSeconds;
}

void CarRecovery::recover() {
    RoadBlockDetector* d = detector_.get();
    const AutopilotRoute* route = route_.get();
    glm::vec3 point;
    float yaw = 0.0f;
    if (d && route && lastRoutePoint(*route, object().position(), point, yaw))
        d->recoverTo(point + glm::vec3(0.0f, 0.05f, 0.0f), {0.0f, yaw, 0.0f});
    // Cleared even when no put-back was possible, so the next try comes after a full wait.
    stuck_ = offRoute_ = tipped_ = 0.0f;
}

void CarRecovery::update() {
    const float dt = time().deltaTime;
    if (!looked_) {
        car_ = Ref<CarController>(getComponent<CarController>());
        detector_ = Ref<RoadBlockDetector>(getComponent<RoadBlockDetector>());
        gm_ = Ref<GameplayManager>(world().findObjectOfType<GameplayManager>());
        looked_ = true;
    }
    // The level's scene loads after the car wakes: look for its route now and
    // then until it is there.
    if (!route_ && (routeLook_ -= dt) <= 0.0f) {
        route_ = Ref<AutopilotRoute>(world().findObjectOfType<AutopilotRoute>());
        routeLook_ = 1.0f;
    }
    // Counted down before the early returns below, so a hint still disappears after the mission is
    // completed.
    if (hintLeft_ > 0.0f) {
        hintLeft_ -= dt;
        if (hintLeft_ <= 0.0f)
            if (SceneObject* h = hint.get()) h->setActive(false);
    }
    CarController* car = car_.get();
    if (!car || dt <= 0.0f) return;
    const GameplayManager* gm = gm_.get();
    RoadBlockDetector* d = detector_.get();
    if ((gm && gm->missionCompleted) || (d && d->timerRunning())) {
        stuck_ = offRoute_ = tipped_ = 0.0f;
        return;
    }

    const bool gas = held(car->gasInput) && !held(car->handBrakeInput);
    // Letting go of the gas only pauses the count. It takes more than 3 km/h to clear it and to
    // allow another hint.
    if (gas && std::abs(car->speedKmh()) < CarController::kStandstillKmh) {
        stuck_ += dt;
    } else if (std::abs(car->speedKmh()) > 3.0f) {
        stuck_ = 0.0f;
        hintShown_ = false;
    }
    if (stuck_ >= hintAfter && !hintShown_) showHint(*car);

    float away = 0.0f;
    glm::vec3 point;
    float yaw = 0.0f;
    if (const AutopilotRoute* route = route_.get();
        route && lastRoutePoint(*route, object().position(), point, yaw, &away) &&
        away > offRouteDistance)
        offRoute_ += dt;
    else
        offRoute_ = 0.0f;
    // Up.y below 0.5 is a lean of more than 60 degrees, since cos 60 is 0.5.
    tipped_ = object().up().y < 0.5f ? tipped_ + dt : 0.0f;

    // The tag search in roadEndNear() comes last, so it runs only on frames where a timer is
    // already due.
    if ((stuck_ >= stuckAfter || offRoute_ >= offRouteAfter || tipped_ >= offRouteAfter) &&
        !roadEndNear())
        recover();
}

void CarRecovery::describe(TypeBuilder<CarRecovery>& t) {
    using T = CarRecovery;
    t.field("hintAfter", &T::hintAfter)
        .field("hintSeconds", &T::hintSeconds)
        .field("stuckAfter", &T::stuckAfter)
        .field("offRouteAfter", &T::offRouteAfter)
        .field("offRouteDistance", &T::offRouteDistance)
        .field("roadEndDistance", &T::roadEndDistance)
        .field("hint", &T::hint)
        .field("hintText", &T::hintText)
        .field("gearHint", &T::gearHint)
        .field("brakeHint", &T::brakeHint);
}

}  // namespace rr
