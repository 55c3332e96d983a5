/*
 * Passes the object's Animator, looked up once in start(), to the distance tracker on each late
 * update; without one, closeness is still tracked.
 */
#include "game/world/DAcontroller.h"

#include "engine/anim/Animator.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "game/driving/PlayerScript.h"

namespace rr {

void DAcontroller::start() {
    anim_ = Ref<Animator>(getComponent<Animator>());
    if (!anim_)
        logWarning("DAcontroller on '{}': the object has no Animator; nothing will move",
                   object().path());
}

void DAcontroller::lateUpdate() {
    near_.update(*this, Distance, anim_.get());
}

}  // namespace rr
