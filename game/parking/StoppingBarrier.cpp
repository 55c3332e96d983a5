/*
 * Moves a barrier between two markers by alternating update(), which travels while start_ is set,
 * with the WaitingTime() sequence, which sets start_ again after the pause. A hit only sets
 * collied_, and update() then makes the lower marker the final stop.
 */
#include "game/parking/StoppingBarrier.h"

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "game/parking/ParkingManager.h"
#include "game/parking/PropMotion.h"

namespace rr {

void StoppingBarrier::start() {
    start_ = true;
    up_ = true;
    collied_ = false;
    setActive(stopwatch, false);
    pm = Ref<ParkingManager>(world().findObjectOfType<ParkingManager>());
    if (!pm)
        logWarning("StoppingBarrier '{}': no ParkingManager; it runs unpaused", object().path());
}

void StoppingBarrier::update() {
    if (const ParkingManager* m = pm.get(); m && m->gamePause) return;
    if (!start_) return;
    SceneObject* body = mainObj.get();
    // up_ names the stop last reached, so the target is the opposite one; start() sets it to true
    // and the first move is downwards.
    SceneObject* target = (collied_ || up_) ? lowerPoint.get() : upperPoint.get();
    if (!body || !target) return;
    if (props::arrived(body->position(), target->position())) {
        if (collied_) {
            // Down for good.
            target->setActive(false);
            start_ = false;
            up_ = false;
            return;
        }
        // Cleared before the wait, so later frames do not start a second sequence.
        start_ = false;
        up_ = target == upperPoint.get();
        startSequence(WaitingTime());
        return;
    }
    body->setPosition(
        props::moveTowards(body->position(), target->position(), movingSpeed * time().deltaTime));
}

Sequence StoppingBarrier::WaitingTime() {
    if (up_) {
        co_await waitSeconds(static_cast<float>(upTime));
    } else {
        if (activeStopwatch) setActive(stopwatch, true);
        co_await waitSeconds(static_cast<float>(downTime));
        setActive(stopwatch, false);
    }
    start_ = true;
}

void StoppingBarrier::FinalCollided() {
    setActive(stopwatch, false);
    collied_ = true;
}

}  // namespace rr
