/*
 * Links a newly started level to the manager and the car, then hands the car over at once or runs
 * the camera fly-over first. The fly-over goes from showSkipBtn, which sets the first path moving,
 * through CamAnimObj2 for an optional second path, to SplineEnd. The manager's gamePause ties
 * these steps together: it starts out true and skipTut clears it, so a step that finds it false
 * knows the player already has the car.
 */
#include "game/parking/ParkingLevelScript.h"

#include "engine/camera/FollowCamera.h"
#include "engine/core/World.h"
#include "engine/path/PathFollower.h"
#include "game/parking/ParkingManager.h"
#include "game/parking/ParkingPlayerScript.h"

namespace rr {

namespace {

// Switches only the follower, not the object, so a camera riding on the path stays attached while
// the movement stops or starts.
void follow(const Ref<SceneObject>& path, bool on) {
    SceneObject* o = path.get();
    if (PathFollower* f = o ? o->getComponent<PathFollower>() : nullptr) f->setEnabled(on);
}

}  // namespace

void ParkingLevelScript::start() {
    pm = Ref<ParkingManager>(world().findObjectOfType<ParkingManager>());
    ParkingManager* manager = pm.get();
    if (manager) {
        manager->pls = Ref<ParkingLevelScript>(this);
        manager->invoke(&ParkingManager::DeactivateLoadingPanel, 0.5f);
    }
    player = Ref<ParkingPlayerScript>(world().findObjectOfType<ParkingPlayerScript>());
    if (ParkingPlayerScript* car = player.get()) {
        car->pls = Ref<ParkingLevelScript>(this);
        // The car gets its own count, while chances keeps the level's full number for panelChances
        // to report.
        car->countChances = chances;
        car->SetChances(chances);
    }
    if (!tutorial || !camAnimateObj) {
        if (manager) manager->skipTut();
        return;
    }
    ride(camAnimateObj);
    startSequence(showSkipBtn());
}

void ParkingLevelScript::ride(const Ref<SceneObject>& path) {
    SceneObject* o = path.get();
    SceneObject* seat = o ? o->child(0) : nullptr;
    ParkingManager* manager = pm.get();
    FollowCamera* cam = manager ? manager->camScript.get() : nullptr;
    if (!seat || !cam) return;
    // The path carries the camera; it must not chase the car meanwhile.
    cam->setEnabled(false);
    cam->attachTo(*seat);
}

Sequence ParkingLevelScript::showSkipBtn() {
    // The two waits add up: the path starts moving after 1 s and the skip button can appear at 4
    // s.
    co_await waitSeconds(1.0f);
    follow(camAnimateObj, true);
    co_await waitSeconds(3.0f);
    // Not once the fly-over has already handed over.
    if (ParkingManager* manager = pm.get(); manager && manager->gamePause) {
        if (SceneObject* skip = manager->skipBtn.get()) skip->setActive(true);
    }
}

void ParkingLevelScript::CamAnimObj2() {
    // After a skip the camera stays with the car.
    if (ParkingManager* manager = pm.get(); manager && !manager->gamePause) return;
    ride(camAnimateObj2);
    follow(camAnimateObj2, true);
}

void ParkingLevelScript::CallSplineEnd() {
    startSequence(SplineEnd());
}

Sequence ParkingLevelScript::SplineEnd() {
    co_await waitSeconds(1.5f);
    follow(camAnimateObj, false);
    ParkingManager* manager = pm.get();
    if (!manager) co_return;
    if (SceneObject* skip = manager->skipBtn.get()) skip->setActive(false);
    if (FollowCamera* cam = manager->camScript.get()) cam->detach();
    // A skip has handed over already.
    if (manager->gamePause) manager->skipTut();
}

}  // namespace rr
