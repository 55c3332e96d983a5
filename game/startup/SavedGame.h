#pragma once

#include <stdexcept>

#include "engine/core/World.h"
#include "engine/platform/Store.h"

namespace rr {

// The saved-game store of the component's world. The game always provides
// one; a world without it is a set-up fault, reported loudly.
inline Store& savedGame(const Component& c) {
    Store* s = c.world().service<Store>();
    if (!s) throw std::runtime_error("no saved-game store in this world");
    return *s;
}

}  // namespace rr
