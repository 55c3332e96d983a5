#pragma once

// The persistent-singleton pattern of the game's long-lived objects: a
// class-wide instance, one world's at a time; the first copy in a world
// registers and becomes persistent; later copies destroy their own object (at the end of the frame, so the caller's
// remaining steps still run).

#include "engine/core/Ref.h"
#include "engine/core/World.h"

namespace rr {

template <class T>
class SingletonSlot {
public:
    // The registered instance, or null (also once it was destroyed).
    static T* instance() { return instance_.get(); }

    // Registers `self` if nothing is registered and makes its object
    // persistent; returns true. Otherwise a copy that is not the registered
    // one marks its own object for destruction and returns false.
    static bool claim(T& self) {
        T* current = instance_.get();
        // Each world has its own: a replay played beside the game makes its
        // own, and the game's is found again once the replay's is gone.
        if (current && &current->world() != &self.world()) current = nullptr;
        if (!current) {
            instance_ = Ref<T>(&self);
            self.world().makePersistent(&self.object());
            return true;
        }
        if (current != &self) {
            self.world().destroy(&self.object());
            return false;
        }
        return true;
    }

    // The registered instance; when there is none, the first T among the
    // loaded scenes' active objects is registered and made persistent.
    static T* findOrRegister(World& world) {
        if (T* current = instance_.get(); current && &current->world() == &world) return current;
        T* found = world.findObjectOfType<T>();
        if (found) claim(*found);
        return found;
    }

    static void reset() { instance_.reset(); }

private:
    static inline Ref<T> instance_;
};

}  // namespace rr
