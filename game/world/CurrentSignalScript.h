#pragma once

#include "engine/core/SceneObject.h"

namespace rr {

// On the player-side zone "current_signal" of a signal head: the lamp that was
// switched on last (0 red, 1 yellow, 2 green), shown on the driving screen
// while the player's car is in the zone.
class CurrentSignalScript : public Component {
public:
    int32_t value = 0;

    static void describe(TypeBuilder<CurrentSignalScript>& t) {
        t.field("value", &CurrentSignalScript::value);
    }
};

}  // namespace rr
