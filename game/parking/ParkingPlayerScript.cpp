/*
 * Turns the car's physics contacts into the outcome of a parking run. A first hit goes from
 * onCollisionEnter to the obstacle's barrier or gate, then to its icon and the manager, and last
 * to countChances, while signColliders remembers which colliders have already been charged. The
 * trigger callbacks share triggingColliders and startElevate_ to decide when a lift may take the
 * car. A number of chances has to be set, as InitializeChances does, before the first hit, since
 * countChances starts at 0 and a hit at 0 fails the level.
 */
#include "game/parking/ParkingPlayerScript.h"

#include <algorithm>
#include <string>

#include "engine/core/Collision.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/ui/Text.h"
#include "game/parking/ElevatorController.h"
#include "game/parking/IconData.h"
#include "game/parking/ParkingGate.h"
#include "game/parking/ParkingManager.h"
#include "game/parking/StoppingBarrier.h"

namespace rr {

namespace {

constexpr const char* kHurdle = "parkinghurdle";

}  // namespace

bool ParkingPlayerScript::listed(const std::vector<Ref<Collider>>& list, const Collider& c) {
    return std::any_of(list.begin(), list.end(),
                       [&](const Ref<Collider>& r) { return r.get() == &c; });
}

// Entries whose Ref has become empty are dropped along with c, so they stop counting in the size
// test of onTriggerStay.
void ParkingPlayerScript::unlist(std::vector<Ref<Collider>>& list, const Collider& c) {
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const Ref<Collider>& r) { return !r || r.get() == &c; }),
               list.end());
}

void ParkingPlayerScript::start() {
    elevatorBool_ = false;
    if (Rigidbody* body = object().getComponent<Rigidbody>()) body->drag = 0.1f;
    invoke(&ParkingPlayerScript::Starts, 1.0f);
}

void ParkingPlayerScript::Starts() {
    for (const Ref<Light>* l : {&leftLight, &rightLight}) {
        if (Light* light = l->get()) {
            light->renderMode = renderMode;
            light->cullingMask = mask;
        }
    }
}

void ParkingPlayerScript::InitializeChances(int a) {
    countChances = a;
    SetChances(a);
}

// Changes the displayed number only; countChances is left to the caller, and without a manager or
// its text the call does nothing.
void ParkingPlayerScript::SetChances(int a) {
    ParkingManager* manager = pm.get();
    if (Text* t = manager ? manager->chancesTxt.get() : nullptr) t->text = std::to_string(a);
}

void ParkingPlayerScript::onCollisionEnter(const Collision& collision) {
    SceneObject* other = collision.other.get();
    Collider* collider = collision.collider.get();
    ParkingManager* manager = pm.get();
    if (!other || !collider) return;
    if (other->compareTag("park")) {
        // Ten times the drag set in start(), so the car loses speed faster once it touches the
        // bay.
        if (Rigidbody* body = object().getComponent<Rigidbody>()) body->drag = 1.0f;
        if (manager) manager->MissionComplete();  // it ignores repeats
        return;
    }
    // Once the level has ended, completed or failed, nothing counts.
    if (!other->compareTag(kHurdle) || !manager || manager->levelEnded()) return;

    // Taken before the push_back below, so the first contact with a collider still reaches the
    // gate or barrier and later ones do not.
    const bool first = !listed(signColliders, *collider);
    SceneObject* parent = other->parent();
    if (first && parent) {
        if (other->name() == "StoppingBarrier") {
            if (StoppingBarrier* b = parent->getComponent<StoppingBarrier>()) b->FinalCollided();
        } else if (other->name() == "Pole") {
            if (ParkingGate* g = parent->getComponent<ParkingGate>()) g->FinalCollided();
        }
    }
    // An obstacle costs at most one chance in a run.
    if (!first) return;
    signColliders.push_back(Ref<Collider>(collider));
    if (IconData* icon = other->getComponent<IconData>()) {
        icon->setEnabled(true);
        icon->StartRendering();
    }
    manager->Crashed(*other);
    // With 2 chances the first hit leaves 1, the second leaves 0, and the third finds 0 and fails
    // the level.
    if (countChances >= 1) {
        --countChances;
        SetChances(countChances);
    } else {
        manager->MissionFail();
    }
}

// Lift zones: the platform zone ("ElevatorTrigger") calls its lift while the
// car is in it and touches no entrance zone ("ElevatorSideColliders"), so a
// car still half in the doorway is not carried off.
void ParkingPlayerScript::onTriggerEnter(Collider& other) {
    SceneObject& zone = other.object();
    if (!zone.compareTag(kHurdle)) return;
    if (zone.name() == "ElevatorSideColliders") {
        if (!listed(triggingColliders, other)) {
            triggingColliders.push_back(Ref<Collider>(&other));
            startElevate_ = false;
        }
    } else if (zone.name() == "ElevatorTrigger") {
        if (!listed(triggingColliders, other)) triggingColliders.push_back(Ref<Collider>(&other));
    }
}

void ParkingPlayerScript::onTriggerStay(Collider& other) {
    SceneObject& zone = other.object();
    if (!zone.compareTag(kHurdle)) return;
    if (zone.name() == "ElevatorTrigger") {
        // A size of 1 means that this platform zone is the only one touched. With an entrance zone
        // as well the list holds 2 and the lift waits, until onTriggerExit brings it back to 1 and
        // sets the flag.
        if (triggingColliders.size() == 1 && startElevate_)
            if (SceneObject* parent = zone.parent())
                if (auto* lift = parent->getComponentInParent<ElevatorController>())
                    lift->SetPlatform(object());
    } else if (zone.name() == "ElevatorSideColliders") {
        // Repeated on each stay callback because leaving one entrance zone sets the flag even
        // while the car is still inside another.
        startElevate_ = false;
    }
}

void ParkingPlayerScript::onTriggerExit(Collider& other) {
    SceneObject& zone = other.object();
    if (!zone.compareTag(kHurdle)) return;
    if (zone.name() == "ElevatorSideColliders") {
        if (listed(triggingColliders, other)) {
            startElevate_ = true;
            unlist(triggingColliders, other);
        }
    } else if (zone.name() == "ElevatorTrigger") {
        if (listed(triggingColliders, other)) unlist(triggingColliders, other);
    }
}

}  // namespace rr
