#include "game/world/RoadBlock.h"

#include <glm/geometric.hpp>

#include "engine/core/World.h"
#include "game/driving/PlayerScript.h"

namespace rr {

namespace {

// The player's car: the object carrying the PlayerScript (driving mode only).
SceneObject* findPlayerCar(const World& world) {
    PlayerScript* p = world.findObjectOfType<PlayerScript>();
    return p ? &p->object() : nullptr;
}

}  // namespace

void RoadBlock::start() {
    target_ = Ref<SceneObject>(findPlayerCar(world()));
    setActiveFalseSigns();
}

void RoadBlock::update() {
    if (time().frameCount % 5 != 0) return;
    // A block that started before the car was placed (the city lives in the
    // driving scene, the car comes with the level) finds it on a later check.
    if (!target_) target_ = Ref<SceneObject>(findPlayerCar(world()));
    SceneObject* car = target_.get();
    if (!car) return;
    dist_ = glm::distance(car->position(), object().position());
    if (dist_ <= kRange) {
        // One more sequence on every check within range; the ones running go
        // on, so the pairs already lit stay lit.
        std::erase_if(lines_, [this](SequenceId id) { return !isSequenceRunning(id); });
        lines_.push_back(startSequence(setLines()));
    } else {
        // Those still running would light their later pairs again right after
        // this (their waits end on check frames too): dark means dark.
        for (SequenceId id : lines_) stopSequence(id);
        lines_.clear();
        setActiveFalseSigns();
    }
}

void RoadBlock::setActiveFalseSigns() {
    for (const Ref<SceneObject>& s : left) setActive(s, false);
    for (const Ref<SceneObject>& s : right) setActive(s, false);
}

void RoadBlock::setActiveTrueSigns() {
    startSequence(setLines());
}

Sequence RoadBlock::setLines() {
    for (size_t i = 0; i < left.size(); ++i) {
        setActive(left[i], true);
        if (i < right.size()) setActive(right[i], true);
        co_await waitSeconds(kPairSeconds);
    }
}

}  // namespace rr
