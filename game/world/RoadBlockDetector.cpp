/*
 * Returns the player's car to a known pose after a countdown. Entering a road-end trigger or
 * calling recoverTo() sets timeStart_; while it is set, fixedUpdate() brakes the car and update()
 * adds up time until respawnVehicle() moves it. Leaving the last road end cancels the countdown.
 * The car comes from near_, which lateUpdate() keeps up to date, and roadEnds_ counts contacts so
 * that several colliders share one countdown.
 */
#include "game/world/RoadBlockDetector.h"

#include <algorithm>

#include "engine/anim/Animator.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "game/driving/GameplayManager.h"
#include "game/driving/LevelDataScript.h"
#include "game/driving/PlayerScript.h"

namespace rr {

void RoadBlockDetector::start() {
    gm_ = Ref<GameplayManager>(world().findObjectOfType<GameplayManager>());
    anim_ = Ref<Animator>(getComponent<Animator>());
    // The player's car carries this from its template: it recovers to the
    // spawn point of whichever level is being played.
    GameplayManager* g = gm_.get();
    // A SpawnPosition that is already set wins; level index 0 and indexes past the list are
    // ignored.
    if (!SpawnPosition && g && g->currentLevel > 0 &&
        static_cast<size_t>(g->currentLevel) < g->mode1Levels.size())
        if (LevelDataScript* level = g->mode1Levels[static_cast<size_t>(g->currentLevel)].get())
            SpawnPosition = level->Spawnpoint;
}

void RoadBlockDetector::fixedUpdate() {
    if (!timeStart_) return;
    SceneObject* car = near_.player.get();
    Rigidbody* body = car ? car->getComponent<Rigidbody>() : nullptr;
    if (!body || !body->inWorld()) return;
    const float dt = time().fixedDeltaTime;
    const glm::vec3 v = body->velocity();
    const float speed = glm::length(v);
    const float slower = std::max(0.0f, speed - holdDeceleration * dt);
    // Scaling the vector slows the car without turning it: with holdDeceleration 10 and a 0.02 s
    // step, 5 m/s becomes 4.8. Speeds of 1e-4 or less become zero, which avoids dividing by almost
    // nothing.
    body->setVelocity(speed > 1e-4f ? v * (slower / speed) : glm::vec3(0.0f));
    body->setAngularVelocity(body->angularVelocity() * std::max(0.0f, 1.0f - 4.0f * dt));
}

void RoadBlockDetector::update() {
    if (!timeStart_) return;
    if (currentTime_ < TotalTime)
        currentTime_ += time().deltaTime;
    else
        respawnVehicle();
}

void RoadBlockDetector::respawnVehicle() {
    // Cleared before the car is looked up, so the countdown ends even when there is no car to
    // move.
    timeStart_ = false;
    currentTime_ = 0.0f;
    SceneObject* car = near_.player.get();
    if (!car) return;
    if (Rigidbody* body = car->getComponent<Rigidbody>()) {
        body->setVelocity(glm::vec3(0.0f));
        body->setAngularVelocity(glm::vec3(0.0f));
    }
    // A pose stored by recoverTo() is used once and takes precedence over SpawnPosition; with
    // neither, the car is stopped where it is.
    if (toPlace_) {
        car->setPosition(placePosition_);
        car->setEulerAngles(placeEuler_);
    } else if (SceneObject* spawn = SpawnPosition.get()) {
        car->setPosition(spawn->position());
        car->setEulerAngles(spawn->eulerAngles());
    }
    toPlace_ = false;
}

void RoadBlockDetector::recoverTo(const glm::vec3& position, const glm::vec3& euler) {
    if (timeStart_) return;  // a countdown runs already
    toPlace_ = true;
    placePosition_ = position;
    placeEuler_ = euler;
    timeStart_ = true;
    currentTime_ = 0.0f;
    if (GameplayManager* g = gm_.get()) startSequence(g->Respawn());
}

void RoadBlockDetector::lateUpdate() {
    near_.update(*this, Distance, anim_.get());
}

void RoadBlockDetector::pruneRoadEnds() {
    std::erase_if(roadEnds_, [](const RoadEndContact& c) {
        // A zone destroyed or switched off around the car could otherwise stay listed, and the
        // next entry would not count as the first.
        const Collider* z = c.zone.get();
        return !z || !z->enabled() || !z->object().activeInHierarchy();
    });
}

void RoadBlockDetector::onTriggerEnter(Collider& other) {
    if (!other.object().compareTag(kRoadEndTag)) return;
    pruneRoadEnds();
    // Taken after pruning and before the new contact is added. If two colliders of the car enter
    // one zone, the first starts the countdown and the second only raises the count to 2.
    const bool first = roadEnds_.empty();
    auto it = std::find_if(roadEnds_.begin(), roadEnds_.end(),
                           [&](const RoadEndContact& c) { return c.zone.get() == &other; });
    if (it == roadEnds_.end())
        roadEnds_.push_back({Ref<Collider>(&other), 1});
    else
        ++it->colliders;
    if (!first) return;  // the car is already in its countdown
    logDebug("Dedicated");
    toPlace_ = false;
    timeStart_ = true;
    // Run here, so the countdown ends with this object.
    if (GameplayManager* g = gm_.get()) startSequence(g->Respawn());
}

void RoadBlockDetector::onTriggerExit(Collider& other) {
    if (other.object().compareTag(kRoadEndTag)) {
        auto it = std::find_if(roadEnds_.begin(), roadEnds_.end(),
                               [&](const RoadEndContact& c) { return c.zone.get() == &other; });
        // With a count of 2, the first exit leaves 1 and the countdown runs on; the second removes
        // the entry.
        if (it != roadEnds_.end() && --it->colliders <= 0) roadEnds_.erase(it);
        pruneRoadEnds();
        if (!roadEnds_.empty()) return;  // another collider of the car is still in a road end
        timeStart_ = false;
        toPlace_ = false;
    }
    if (GameplayManager* g = gm_.get()) g->closeRespawningPanel();
    currentTime_ = 0.0f;
}

void RoadBlockDetector::describe(TypeBuilder<RoadBlockDetector>& t) {
    using T = RoadBlockDetector;
    t.field("SpawnPosition", &T::SpawnPosition)
        .field("Distance", &T::Distance)
        .field("TotalTime", &T::TotalTime)
        .field("holdDeceleration", &T::holdDeceleration);
    t.op("respawnVehicle", &T::respawnVehicle);
}

}  // namespace rr
