/*
 * Swings a boom between a lower and an upper point with a wait at each end. update turns the boom
 * while start_ is set; on arrival it clears start_, and WaitingTime sets it again after the delay.
 * FinalCollided breaks this cycle and sends the boom up to stay.
 */
#include "game/parking/ParkingGate.h"

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "game/parking/ParkingManager.h"
#include "game/parking/PropMotion.h"

namespace rr {

namespace {

// Gates and barriers stand still while the level is paused or the fly-over
// runs; without a controller nothing holds them.
bool held(const Ref<ParkingManager>& pm) {
    const ParkingManager* m = pm.get();
    return m && m->gamePause;
}

}  // namespace

void ParkingGate::start() {
    start_ = true;
    up_ = false;
    collied_ = false;
    setActive(stopwatch, false);
    pm = Ref<ParkingManager>(world().findObjectOfType<ParkingManager>());
    if (!pm) logWarning("ParkingGate '{}': no ParkingManager; it runs unpaused", object().path());
}

void ParkingGate::update() {
    if (held(pm) || !start_) return;
    SceneObject* boom = pole.get();
    // After a collision the target is the upper point whatever up_ says; otherwise it is the end
    // the boom did not reach last.
    SceneObject* target = collied_ ? upperPoint.get() : up_ ? lowerPoint.get() : upperPoint.get();
    if (!boom || !target) return;
    if (props::arrivedAngle(boom->eulerAngles().z, target->eulerAngles().z)) {
        start_ = false;
        // Set before WaitingTime starts, which reads it to choose between upTime and downTime.
        up_ = target == upperPoint.get();
        // With no wait started after a collision, start_ stays false and the boom rests.
        if (!collied_) startSequence(WaitingTime());
        return;
    }
    boom->setRotation(props::rotateTowards(boom->rotation(), target->rotation(),
                                           rotationSpeed * time().deltaTime));
}

Sequence ParkingGate::WaitingTime() {
    if (up_) {
        setActive(stopwatch, true);
        co_await waitSeconds(static_cast<float>(upTime));
        setActive(stopwatch, false);
    } else {
        co_await waitSeconds(static_cast<float>(downTime));
    }
    start_ = true;
}

// Leaves start_ alone: a boom waiting at the lower end finishes its wait before it rises.
void ParkingGate::FinalCollided() {
    setActive(stopwatch, false);
    collied_ = true;
}

}  // namespace rr
