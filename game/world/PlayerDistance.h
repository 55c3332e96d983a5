#pragma once

// Props that animate as the player's car comes near (the road-end warning,
// distance-animated signs): the car is found once it has been spawned, and the
// animator's "on" flag flips only when the car crosses the distance — on while
// the car is away, off once it is close.

#include <glm/geometric.hpp>

#include "engine/anim/Animator.h"
#include "engine/core/World.h"
#include "game/driving/PlayerScript.h"

namespace rr {

struct PlayerDistance {
    Ref<SceneObject> player;
    Ref<PlayerScript> script;
    bool close = false;

    void update(const Component& self, float distance, Animator* anim) {
        if (!player) {
            PlayerScript* p = self.world().findObjectOfType<PlayerScript>();
            script = Ref<PlayerScript>(p);
            if (p) player = Ref<SceneObject>(&p->object());
            return;
        }
        const float d = glm::distance(player->position(), self.object().position());
        if (close && d >= distance) {
            close = false;
            if (anim) anim->setBool("on", true);
        } else if (!close && d < distance) {
            close = true;
            if (anim) anim->setBool("on", false);
        }
    }
};

}  // namespace rr
