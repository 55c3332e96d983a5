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
#include "game/startup/SavedGame.h"
#include "game/startup/StoreKeys.h"

namespace rr {

namespace {

constexpr int kRatingAtCompletion = 3;  // completions counted before the request
constexpr int kParkingModeAfter = 11;   // unlocked levels in all, more than this
constexpr int kSteeringModeAfter = 21;

void setActive(const Ref<SceneObject>& o, bool on) {
    if (SceneObject* p = o.get()) p->setActive(on);
}

}  // namespace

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

    Store& s = store();
    if (s.getInt(keys::kRateUs) == 0) {
        if (s.getInt(keys::kMission4Rate) == kRatingAtCompletion) {
            bool reachable = false;
            if (AdsControllerScript* a = ads.get()) {
                a->InternetReachable();
                reachable = a->internetAvailable;
            } else if (Device* d = device()) {
                // Without the scene's ad call site the device answers directly.
                reachable = d->network().reachable();
            }
            if (reachable) {
                setActive(rateUsPanel, true);
                return;  // RatedUs opens the complete panel
            }
            // Offline: the counter stays, so the next completion asks again.
        } else {
            s.setInt(keys::kMission4Rate, s.getInt(keys::kMission4Rate) + 1);
        }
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
    const int level = s.getInt(keys::kCurrentLevel);
    if (level >= static_cast<int>(mode1Levels.size())) return;
    // Only finishing (or skipping) the highest unlocked level unlocks anything.
    if (level != s.getInt(keys::kDrivingLockLevels)) return;
    logDebug("SetPPOnLevelCompletion()");
    s.setInt(keys::kDrivingLockLevels, level + 1);
    const int unlocked = s.getInt(keys::kDrivingLockLevels) + s.getInt(keys::kParkingLockLevels) +
                         s.getInt(keys::kSteeringLockLevels);
    if (s.getInt(keys::kMode2) == 0 && unlocked > kParkingModeAfter) {
        s.setInt(keys::kMode2, 1);
        return;
    }
    if (s.getInt(keys::kMode3) == 0 && unlocked > kSteeringModeAfter) s.setInt(keys::kMode3, 1);
}

void GameplayManager::GiveHundredExtraCoins() {
    gameCurrentScore += 100;
    Store& s = store();
    s.addInt(keys::kTotalPoints, 100);  // holds at the 32-bit limit
    if (CompletePanelScript* panel = missionCompleteScript.get()) panel->UpdateCoins();
}

}  // namespace rr
