#include "game/startup/SpecialObjects.h"

#include "engine/audio/AudioSource.h"
#include "engine/core/Singleton.h"
#include "game/startup/SavedGame.h"
#include "game/startup/StoreKeys.h"

namespace rr {

SpecialObjects* SpecialObjects::Instance() {
    World* w = World::current();
    if (!w) return SingletonSlot<SpecialObjects>::instance();
    return SingletonSlot<SpecialObjects>::findOrRegister(*w);
}

void SpecialObjects::MakeInstance() {
    SingletonSlot<SpecialObjects>::claim(*this);
}

void SpecialObjects::FirstTime() {
    Store& store = savedGame(*this);
    // Presence decides, not value: a player who spent every coin keeps 0.
    for (const keys::FirstRunValue& v : keys::kFirstRun)
        if (v.always || !store.hasKey(v.key)) store.setInt(v.key, v.value);
}

void SpecialObjects::applyMusicSetting() {
    SceneObject* music = bgMusic.get();
    AudioSource* source = music ? music->getComponent<AudioSource>() : nullptr;
    if (!source) return;
    if (savedGame(*this).getInt(keys::kMusicSetting) == 1) {
        source->play();
        source->setVolume(kMusicVolume);
    } else {
        source->stop();
        source->setVolume(0.0f);
    }
}

// Runs for every copy that starts, including one that MakeInstance has just
// condemned: its object goes at the end of the frame.
void SpecialObjects::start() {
    MakeInstance();
    FirstTime();
    applyMusicSetting();
}

AudioSource* musicOf(const Ref<SpecialObjects>& keeper) {
    SpecialObjects* s = keeper.get();
    SceneObject* music = s ? s->bgMusic.get() : nullptr;
    return music ? music->getComponent<AudioSource>() : nullptr;
}

}  // namespace rr
