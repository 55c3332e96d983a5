/*
 * Turns collision callbacks on the car into a camera shake and a crash sound. A hit has to pass
 * three gates, the quiet time, the slope of the contact and the impact speed, and one that passes
 * restarts the quiet time that update() runs down.
 */
#include "game/world/CrashFeedback.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

#include "engine/audio/AudioSource.h"
#include "engine/camera/FollowCamera.h"
#include "engine/core/Collision.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"

namespace rr {

void CrashFeedback::update() {
    quiet_ = std::max(0.0f, quiet_ - time().deltaTime);
}

void CrashFeedback::onCollisionEnter(const Collision& collision) {
    if (quiet_ > 0.0f) return;
    // The ground and kerb tops push up: only what the car runs into counts.
    if (std::abs(collision.normal.y) > 0.7f) return;
    const float impact = std::abs(glm::dot(collision.relativeVelocity, collision.normal));
    if (impact < minImpact) return;
    quiet_ = cooldown;
    ++crashes_;
    lastImpact_ = impact;
    // With the defaults 2.5 and 12, an impact of 7.25 gives strength 0.5, so a shake of 0.625 and
    // a volume of 0.675. The 0.01 floor keeps the division finite when both limits are equal.
    const float strength =
        std::clamp((impact - minImpact) / std::max(fullImpact - minImpact, 0.01f), 0.0f, 1.0f);
    if (!camera) camera = Ref<FollowCamera>(world().findObjectOfType<FollowCamera>());
    if (FollowCamera* c = camera.get()) c->shake(0.25f + 0.75f * strength);
    if (AudioSource* s = sound.get()) {
        s->setVolume(0.35f + 0.65f * strength);
        s->play();
    }
}

void CrashFeedback::describe(TypeBuilder<CrashFeedback>& t) {
    using T = CrashFeedback;
    t.field("minImpact", &T::minImpact)
        .field("fullImpact", &T::fullImpact)
        .field("cooldown", &T::cooldown)
        .field("sound", &T::sound)
        .field("camera", &T::camera);
}

}  // namespace rr
