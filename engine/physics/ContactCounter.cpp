/*
 * Adds up the trigger and collision callbacks of its object and keeps the path of the last object
 * met. The counts only grow until Reset is called, and stay events raise their count without a log
 * line even when log is set.
 */
#include "engine/physics/ContactCounter.h"

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/physics/Collider.h"

namespace rr {

void ContactCounter::onTriggerEnter(Collider& other) {
    ++triggerEnters;
    lastOther = other.object().path();
    if (log) logInfo("'{}': trigger enter with '{}'", object().path(), lastOther);
}

void ContactCounter::onTriggerStay(Collider& other) {
    ++triggerStays;
    lastOther = other.object().path();
}

void ContactCounter::onTriggerExit(Collider& other) {
    ++triggerExits;
    lastOther = other.object().path();
    if (log) logInfo("'{}': trigger exit with '{}'", object().path(), lastOther);
}

void ContactCounter::onCollisionEnter(const Collision& collision) {
    ++collisionEnters;
    // The object is held by a reference that may be empty, in which case the path is cleared
    // rather than left from an earlier contact.
    lastOther = collision.other ? collision.other->path() : std::string();
    if (log) logInfo("'{}': collision with '{}'", object().path(), lastOther);
}

void ContactCounter::Reset() {
    // log is a setting, so it stays.
    triggerEnters = triggerStays = triggerExits = collisionEnters = 0;
    lastOther.clear();
}

void ContactCounter::describe(TypeBuilder<ContactCounter>& t) {
    t.field("triggerEnters", &ContactCounter::triggerEnters)
        .field("triggerStays", &ContactCounter::triggerStays)
        .field("triggerExits", &ContactCounter::triggerExits)
        .field("collisionEnters", &ContactCounter::collisionEnters)
        .field("lastOther", &ContactCounter::lastOther)
        .field("log", &ContactCounter::log);
    t.op("Reset", &ContactCounter::Reset);
}

}  // namespace rr
