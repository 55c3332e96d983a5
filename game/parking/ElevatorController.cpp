/*
 * Carries a car between two stops and scrolls the lift's stripes. SetPlatform takes the car and
 * sets start_, update moves the lift until it arrives, Complete releases the car, and WaitingTime
 * then clears called so the lift can be used again. So called covers the trip and the wait after
 * it, while start_ covers the trip alone.
 */
#include "game/parking/ElevatorController.h"

#include "engine/core/Log.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/MeshRenderer.h"
#include "game/parking/PropMotion.h"

namespace rr {

void ElevatorController::start() {
    final = false;
    called = false;
    start_ = false;
}

void ElevatorController::setStripes(const Color& color, bool scrolling) {
    for (const Ref<MeshRenderer>& r : stripes) {
        MeshRenderer* stripe = r.get();
        if (!stripe) continue;
        stripe->material().setColor(color);
        if (textureMoving* t = stripe->object().getComponent<textureMoving>())
            t->setEnabled(scrolling);
    }
}

void ElevatorController::SetPlatform(SceneObject& car) {
    if (called) return;
    called = true;
    logDebug("Called");
    Player_ = Ref<SceneObject>(&car);
    // Frozen so that physics does not move the car while it rides as the lift's child.
    if (Rigidbody* body = car.getComponent<Rigidbody>()) body->freezeAll();
    car.setParent(&object());
    // The idle colour is the second stripe's.
    if (stripes.size() > 1)
        if (MeshRenderer* second = stripes[1].get()) orgClr = second->material().color();
    // Has to follow the colour read above, or red would be kept as the idle colour.
    setStripes(Color{1.0f, 0.0f, 0.0f, 1.0f}, false);
    start_ = true;
}

void ElevatorController::update() {
    if (!start_) return;
    SceneObject* target = final ? originalPoint.get() : finalPoint.get();
    if (!target) return;
    SceneObject& lift = object();
    if (props::arrived(lift.position(), target->position())) {
        // Flipped on arrival so the next trip goes back: false heads for finalPoint, true for
        // originalPoint.
        final = !final;
        Complete();
        return;
    }
    const float dt = time().deltaTime;
    lift.setPositionAndRotation(
        props::moveTowards(lift.position(), target->position(), movingSpeed * dt),
        props::rotateTowards(lift.rotation(), target->rotation(), rotationSpeed * dt));
}

void ElevatorController::Complete() {
    // The car may be gone by now; the lift still ends its trip and reopens.
    if (SceneObject* car = Player_.get()) {
        car->setParent(nullptr);
        if (Rigidbody* body = car->getComponent<Rigidbody>()) body->clearConstraints();
    } else {
        logWarning("ElevatorController '{}': a trip ended with no car on it", object().path());
    }
    setStripes(orgClr, true);
    start_ = false;
    startSequence(WaitingTime());
}

Sequence ElevatorController::WaitingTime() {
    co_await waitSeconds(static_cast<float>(waitingTime));
    called = false;
}

void textureMoving::fixedUpdate() {
    if (!scroll_) return;
    auto* r = object().getComponent<MeshRenderer>();
    if (!r) return;
    // The offset comes from total game time, not a running sum: at 4 s and speed 0.25 it is 1.0.
    // Scrolling that resumes after a stop therefore jumps ahead.
    const auto t = static_cast<float>(time().time);
    r->material().setTextureOffset("_MainTex",
                                   {t * horizontalScrollSpeed, t * verticalScrollSpeed});
}

}  // namespace rr
