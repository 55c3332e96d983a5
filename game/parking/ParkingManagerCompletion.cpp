// The end of a parking or steering level: completion with the rating
// request and the unlocks, failure, the extra-coins reward, and the three
// ways on (next, restart, menu), each reloading a scene.

#include "engine/anim/Animator.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/World.h"
#include "engine/platform/Device.h"
#include "game/ads/AdsControllerScript.h"
#include "game/panels/CompletePanelScript.h"
#include "game/panels/FailPanelScript.h"
#include "game/panels/LoadingPicture.h"
#include "game/panels/PanelScene.h"
#include "game/parking/ParkingLevelScript.h"
#include "game/parking/ParkingManager.h"
#include "game/progress/Unlocks.h"
#include "game/startup/SavedGame.h"
#include "game/startup/StoreKeys.h"

namespace rr {

// Ends the level as a success. The way on is split: with a rating request, RatedUs calls Complete
// after the answer; without one, Complete runs at once. Either way the unlocks are written in
// Complete, before the result panel shows.
void ParkingManager::MissionComplete() {
    // A failed level stays failed, and a completed one completes once.
    if (levelEnded()) return;
    SoundSetting(1);
    if (AudioSource* s = levelCompleteSound.get()) s->play();
    setActive(controllerBtnsUI, false);
    if (ParkingLevelScript* level = pls.get()) setActive(level->finalPoint, false);
    // From here levelEnded is true, so update starts holding the car and a later MissionFail
    // returns at once.
    missionCompleted = true;
    if (SceneObject* cam = gameCam.get())
        if (Animator* anim = cam->getComponent<Animator>()) anim->setEnabled(true);
    if (unlocks::askForRating(store(), ads.get(), device())) {
        setActive(rateUsPanel, true);
        return;  // RatedUs goes on
    }
    Complete();
}

// A value of 1 records the rating and opens the store page. Any other answer only closes the
// request, and both lead on to Complete, so the level is finished whatever the player picks.
void ParkingManager::RatedUs(int a) {
    if (a == 1) {
        store().setInt(keys::kRateUs, 1);
        if (Device* d = device()) d->urlOpener().open(d->buildSettings().storePageUrl);
    }
    setActive(rateUsPanel, false);
    invoke(&ParkingManager::Complete, 0.5f);
}

void ParkingManager::Complete() {
    if (AdsControllerScript* a = ads.get()) a->SetActiveBannerInt(1);
    SetPPOnLevelCompletion();
    sendLevelEvent("_completed");
    // The panel follows 2 s later, which makes 2.5 s after an answered rating request: 0.5 s from
    // RatedUs plus these 2 s.
    invoke(&ParkingManager::ShowCompletePanel, 2.0f);
}

void ParkingManager::ShowCompletePanel() {
    if (CompletePanelScript* panel = missionCompleteScript.get()) panel->object().setActive(true);
}

// Adds the coins in two places, the score shown for this level and the stored balance. A score of
// 450 becomes 550, and the panel is then told to refresh.
void ParkingManager::GiveHundredExtraCoins() {
    gameCurrentScore += 100;
    addToBalance(store(), 100);
    if (CompletePanelScript* panel = missionCompleteScript.get()) panel->UpdateCoins();
}

void ParkingManager::MissionFail() {
    if (levelEnded()) return;
    // Set before anything else so that a second hit or a late arrival in the bay finds the level
    // ended.
    missionFailed_ = true;
    sendLevelEvent("_failed");
    SoundSetting(1);
    if (AudioSource* s = levelFailSound.get()) s->play();
    setActive(controllerBtnsUI, false);
    if (FailPanelScript* panel = missionFailScript.get()) panel->object().setActive(true);
}

void ParkingManager::SetPPOnLevelCompletion() {
    const int m = mode();
    if (m == 2 || m == 3) {
        Store& s = store();
        // Works from the stored level number, so it has to run before Next moves that number on.
        unlocks::unlockNextLevel(s, m == 3 ? keys::kSteeringLockLevels : keys::kParkingLockLevels,
                                 s.getInt(levelKey()), static_cast<int>(mode2Levels.size()));
    }
    UnlockMode();
}

void ParkingManager::UnlockMode() {
    unlocks::unlockMode(store());
}

void ParkingManager::Next(int a) {
    // The way on may be taken from a paused game, where the time scale is 0.
    world().setTimeScale(1.0f);
    if (a == 2) {
        // Skipped through a rewarded ad: unlocks as if completed.
        sendLevelEvent("_skipped");
        SetPPOnLevelCompletion();
    } else if (a == 1) {
        sendLevelEvent("_next");
    }
    Store& s = store();
    // With 21 entries the last level is 20: a stored 19 becomes 20, while 20 fails the test 20 <
    // 20 and stays.
    const int stored = s.getInt(levelKey());
    // On the last level it stays, and the same level loads again.
    if (stored < static_cast<int>(mode2Levels.size()) - 1) s.setInt(levelKey(), stored + 1);
    SetLoadingSceneSprite();
    LoadLevel();
}

// The stored level is not touched, so the reloaded scene picks the same one again.
void ParkingManager::Restart() {
    if (FailPanelScript* panel = missionFailScript.get()) panel->object().setActive(false);
    if (Device* d = device()) d->busyIndicator().start();
    sendLevelEvent("_restart");
    SetLoadingSceneSprite();
    LoadLevel();
}

void ParkingManager::GoToMainMenu() {
    SetLoadingSceneSprite();
    if (Device* d = device()) d->busyIndicator().start();
    world().loadScene("MainMenu");
}

void ParkingManager::SetLoadingSceneSprite() {
    // The step to the next picture is taken here, because start shows the loading panel without
    // advancing it.
    advanceLoadingScreen(store(), loadingScreens.size());
    SetLoadingScreen();
}

void ParkingManager::LoadLevel() {
    // The reload brings a new manager, so the ended flags, gamePause and the score start from
    // their defaults again.
    world().reloadActiveScene();
}

void ParkingManager::SetNotifyPanel() {
    SceneObject* panel = notifyPanel.get();
    if (!panel) return;
    // Off and on again, so its appearance starts over.
    if (panel->activeSelf()) panel->setActive(false);
    panel->setActive(true);
}

}  // namespace rr
