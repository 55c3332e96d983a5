/*
 * Ties a component to its object's world and passes its timed work to that world's scheduler.
 * Sequences and delayed calls are filed under id_, so all of one component's work of either kind
 * can be stopped together. The world and time accessors go through object_, which must be set
 * first.
 */
#include "engine/core/Component.h"

#include "engine/core/SceneObject.h"
#include "engine/core/World.h"

namespace rr {

World& Component::world() const {
    return object_->world();
}
const Time& Component::time() const {
    return object_->world().time();
}
const std::string& Component::name() const {
    return object_->name();
}

void Component::setEnabled(bool on) {
    if (enabled_ == on) return;
    enabled_ = on;
    // Without a live, active object only the flag changes, and the world is not told.
    if (!object_ || !object_->live_ || !object_->activeInHierarchy_ || destroyed_) return;
    if (on)
        world().componentActivate(*this);
    else
        world().componentDeactivate(*this);
}

const TypeInfo* Component::typeInfo() const {
    // A failed lookup is not kept: the next call tries again.
    if (!type_) type_ = TypeRegistry::global().of(*this);
    return type_;
}

std::string Component::typeName() const {
    const TypeInfo* t = typeInfo();
    return t ? t->name : std::string(typeid(*this).name());
}

// Returns 0 when refused.
SequenceId Component::startSequence(Sequence sequence) {
    // A sequence only runs on an active object, as it would stop at once.
    if (!object_ || !object_->activeInHierarchy_ || destroyed_) return 0;
    return world().scheduler().start(id_, std::move(sequence));
}

void Component::stopSequence(SequenceId id) {
    world().scheduler().stop(id);
}
void Component::stopAllSequences() {
    world().scheduler().stopOwner(id_);
}
bool Component::isSequenceRunning(SequenceId id) const {
    return world().scheduler().isRunning(id);
}

void Component::scheduleCall(const CallKey& key, std::function<void()> fn, float delay,
                             float rate) {
    // Unlike startSequence, an inactive object is no bar here. A rate of -1 comes from invoke(),
    // for a single call.
    if (destroyed_) return;
    world().scheduler().invoke(id_, key, std::move(fn), delay, rate);
}
void Component::cancelCall(const CallKey& key) {
    world().scheduler().cancelInvoke(id_, key);
}
bool Component::callPending(const CallKey& key) const {
    return world().scheduler().isInvoking(id_, key);
}
void Component::cancelInvoke() {
    world().scheduler().cancelInvokes(id_);
}
bool Component::isInvoking() const {
    return world().scheduler().isInvoking(id_);
}

}  // namespace rr
