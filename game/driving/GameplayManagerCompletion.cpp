// The end of a driving level: finishing effects, the rating request, the
// complete panel, the unlocks of the next level and of the other modes, and
// the extra-coins reward.

#include "engine/anim/Animator.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/platform/Device.h"
#include "game/ads/AdsControllerScript.h"
#include "game/driving/GameplayManager.h"
#include "game/driving/LevelScript.h"
#include "game/panels/CompletePanelScript.h"
#include "game/progress/Unlocks.h"
#include "game/startup/SavedGame.h"
#include "game/startup/StoreKeys.h"

namespace rr {

void GameplayManager::MissionComplete() {
    if (missionCompleted) return;
    sendLevelEvent("_completed");
    SoundSetting(1);
    if (AudioSource* s = levelCompleteSound.get()) s->play();
    setActive(controllerPanel, false);
    LevelScript* level = ls.get();
    if (level) world().destroy(level->finalPoint.get());
    missionCompleted = true;
    if (level)
        for (const Ref<SceneObject>& o : level->arrowAndRoadBlocks) setActive(o, false);
    if (SceneObject* cam = gameCam.get())
        if (Animator* anim = cam->getComponent<Animator>()) anim->setEnabled(true);

    const bool ask = unlocks::askForRating(store(), ads.get(), device());
    if (ask) {
        setActive(rateUsPanel, true);
        return;  // RatedUs opens the complete panel
    }
    invoke(&GameplayManager::Complete, 2.0f);
}

void GameplayManager::RatedUs(int a) {
    Store& s = store();
    if (a == 1) {
        s.setInt(keys::kRateUs, 1);
        if (Device* d = device()) d->urlOpener().open(d->buildSettings().storePageUrl);
    } else {
        s.setInt(keys::kMission4Rate, 0);
    }
    setActive(rateUsPanel, false);
    invoke(&GameplayManager::Complete, 0.5f);
}

void GameplayManager::Complete() {
    if (AdsControllerScript* a = ads.get()) a->SetActiveBannerInt(1);
    SetPPOnLevelCompletion();
    if (CompletePanelScript* panel = missionCompleteScript.get()) panel->object().setActive(true);
}

void GameplayManager::SetPPOnLevelCompletion() {
    Store& s = store();
    // Only finishing (or skipping) the highest unlocked level unlocks anything.
    if (!unlocks::unlockNextLevel(s, keys::kDrivingLockLevels, s.getInt(keys::kCurrentLevel),
                                  static_cast<int>(mode1Levels.size())))
        return;
    logDebug("SetPPOnLevelCompletion()");
    unlocks::unlockMode(s);
}

void GameplayManager::GiveHundredExtraCoins() {
    gameCurrentScore += 100;
    Store& s = store();
    s.addInt(keys::kTotalPoints, 100);  // holds at the 32-bit limit
    if (CompletePanelScript* panel = missionCompleteScript.get()) panel->UpdateCoins();
}

}  // namespace rr
