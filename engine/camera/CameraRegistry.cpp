#include "engine/camera/CameraRegistry.h"

#include <algorithm>
#include <map>
#include <vector>

#include "engine/camera/FollowCamera.h"
#include "engine/core/World.h"

namespace rr {

namespace {

struct Entry {
    Ref<FollowCamera> chosen;
    std::vector<Ref<FollowCamera>> enabled;  // in the order they were enabled
};

// Keyed by world; cameras are weak refs, so a world that went away (or a new
// one at its address) reads as empty and is swept out.
std::map<const World*, Entry>& entries() {
    static std::map<const World*, Entry> e;
    return e;
}

void sweep() {
    auto& all = entries();
    for (auto it = all.begin(); it != all.end();) {
        std::erase_if(it->second.enabled, [](const Ref<FollowCamera>& r) { return !r; });
        if (!it->second.chosen && it->second.enabled.empty())
            it = all.erase(it);
        else
            ++it;
    }
}

}  // namespace

FollowCamera* CameraRegistry::active(const World& world) {
    auto it = entries().find(&world);
    if (it == entries().end()) return nullptr;
    if (FollowCamera* c = it->second.chosen.get()) return c;
    for (auto r = it->second.enabled.rbegin(); r != it->second.enabled.rend(); ++r)
        if (FollowCamera* c = r->get(); c && !c->isBeingDestroyed()) return c;
    return nullptr;
}

void CameraRegistry::setActive(World& world, FollowCamera* camera) {
    sweep();
    entries()[&world].chosen = camera;
}

void CameraRegistry::enabled(FollowCamera& camera) {
    sweep();
    Entry& e = entries()[&camera.world()];
    std::erase_if(e.enabled, [&](const Ref<FollowCamera>& r) { return r.get() == &camera; });
    e.enabled.emplace_back(&camera);
    e.chosen = &camera;
}

void CameraRegistry::disabled(FollowCamera& camera) {
    auto it = entries().find(&camera.world());
    if (it == entries().end()) return;
    std::erase_if(it->second.enabled,
                  [&](const Ref<FollowCamera>& r) { return r.get() == &camera; });
}

}  // namespace rr
