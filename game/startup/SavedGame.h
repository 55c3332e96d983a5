#pragma once

#include <stdexcept>
#include <string_view>

#include "engine/core/Log.h"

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

// The stored index into a list of `count` things (the loading pictures, say),
// or 0 with a log line naming `who` when the store holds no such index.
inline int storedIndex(const Store& store, std::string_view key, size_t count,
                       std::string_view who) {
    const int stored = store.getInt(key);
    if (stored >= 0 && static_cast<size_t>(stored) < count) return stored;
    logWarning("{}: stored {} {} is not one of the {} there are; using 0", who, key, stored, count);
    return 0;
}

}  // namespace rr
