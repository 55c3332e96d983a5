/*
 * Finds cameras by asking the world afresh on each call and skipping those that are not active and
 * enabled.
 */
#include "engine/render/Camera.h"

#include <algorithm>

#include "engine/core/World.h"

namespace rr {

Camera* Camera::main(const World& world) {
    for (SceneObject* o : world.findAllWithTag("MainCamera"))
        for (Camera* c : o->getComponents<Camera>())
            if (c->isActiveAndEnabled()) return c;
    return nullptr;
}

std::vector<Camera*> Camera::all(const World& world) {
    std::vector<Camera*> out;
    const auto cameras = world.objectsOfType<Camera>();
    for (Camera* c : *cameras)
        if (c->isActiveAndEnabled()) out.push_back(c);
    // Stable, so cameras of equal depth keep the order in which the world listed them.
    std::stable_sort(out.begin(), out.end(),
                     [](const Camera* a, const Camera* b) { return a->depth < b->depth; });
    return out;
}

}  // namespace rr
