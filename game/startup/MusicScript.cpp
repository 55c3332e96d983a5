/*
 * Keeps one registered MusicScript through SingletonSlot, and switches the shadow groups by the
 * stored graphics step.
 */
#include "game/startup/MusicScript.h"

#include "engine/core/Singleton.h"
#include "game/startup/SavedGame.h"
#include "game/startup/StoreKeys.h"

namespace rr {

MusicScript* MusicScript::Instance() {
    World* w = World::current();
    // With no current world there is nothing to search, so the slot's present content is returned.
    if (!w) return SingletonSlot<MusicScript>::instance();
    return SingletonSlot<MusicScript>::findOrRegister(*w);
}

void MusicScript::awake() {
    SingletonSlot<MusicScript>::claim(*this);
}

void GraphicController::ShadowFunction() {
    const int32_t step = savedGame(*this).getInt(keys::kGraphicQuality);
    auto set = [](Ref<SceneObject>& o, bool on) {
        if (SceneObject* p = o.get()) p->setActive(on);
    };
    // Each branch sets all three groups, so a lower step also turns off what a higher one had
    // turned on.
    if (step == 5) {
        set(treeShadow, true);
        set(vehicleShadow, true);
        set(otherShadow, true);
    } else if (step == 4) {
        set(treeShadow, false);
        set(vehicleShadow, true);
        set(otherShadow, true);
    } else if (step <= 3) {
        set(treeShadow, false);
        set(vehicleShadow, false);
        set(otherShadow, false);
    }
    // Anything above 5 leaves the shadows as they are.
}

}  // namespace rr
