#include "game/world/DAcontroller.h"

#include <glm/geometric.hpp>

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
    if (!player_) {
        PlayerScript* p = world().findObjectOfType<PlayerScript>();
        ps_ = Ref<PlayerScript>(p);
        if (p) player_ = Ref<SceneObject>(&p->object());
        return;
    }
    const float d = glm::distance(player_->position(), object().position());
    if (playerIsColse_ && d >= Distance) {
        playerIsColse_ = false;
        if (Animator* a = anim_.get()) a->setBool("on", true);
    } else if (!playerIsColse_ && d < Distance) {
        playerIsColse_ = true;
        if (Animator* a = anim_.get()) a->setBool("on", false);
    }
}

}  // namespace rr
