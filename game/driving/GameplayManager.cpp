/*
 * Sets up a driving level when its scene loads, keeps the gauge, sound and pause state in step
 * while it runs, and leaves it by loading a scene again. The choice of level and car travels
 * through the saved store: the exits write the level number and reload, and the set-up that
 * follows reads it back, checks it and spawns the car. Time scale, sound volumes and the controls
 * panel are changed together by pausing and resuming. The mission-completed flag decides whether
 * the gauge still follows the car, whether a respawn may begin and whether resuming gives the
 * controls back.
 */
#include "game/driving/GameplayManager.h"

#include <algorithm>
#include <string>

#include "engine/audio/AudioSource.h"
#include "engine/camera/CameraRegistry.h"
#include "engine/camera/FollowCamera.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/input/PressControl.h"
#include "engine/platform/Device.h"
#include "engine/render/Camera.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/vehicle/CarController.h"
#include "engine/vehicle/Dashboard.h"
#include "game/ads/AdsControllerScript.h"
#include "game/ads/CustomAnalytics.h"
#include "game/driving/LevelDataScript.h"
#include "game/driving/PlayerScript.h"
#include "game/driving/WarningPanelScript.h"
#include "game/panels/LoadingPicture.h"
#include "game/panels/PausePanelScript.h"
#include "game/startup/SavedGame.h"
#include "game/startup/SpecialObjects.h"
#include "game/startup/StoreKeys.h"

namespace rr {

// ---- helpers ----

Store& GameplayManager::store() const {
    return savedGame(*this);
}

Device* GameplayManager::device() const {
    return world().service<Device>();
}

// The bound is the table's actual size, so a scene that lists fewer rules yields null for the
// missing numbers. With 22 records, 0 to 21 are found, while -1 and 22 give null.
const GameplayManager::trafficRules* GameplayManager::rule(int signNo) const {
    if (signNo < 0 || static_cast<size_t>(signNo) >= TrafficRules.size()) return nullptr;
    return &TrafficRules[static_cast<size_t>(signNo)];
}

void GameplayManager::showScore() {
    if (Text* t = levelPoints.get()) t->text = std::to_string(gameCurrentScore);
}

// The fallback covers calls made before a car is spawned, and a spawned car that carries no
// CarController.
CarController* GameplayManager::playerCar() const {
    if (SceneObject* car = currentVehicle.get())
        if (CarController* c = car->getComponent<CarController>()) return c;
    return CarController::activePlayer(world());
}

// The suffix brings its own underscore: level 3 with "_start" is sent as "drivingMode_3_start".
// The number comes from currentLevel, not from the store, so it names the level being played even
// after the stored one has moved on.
void GameplayManager::sendLevelEvent(const char* suffix) {
    CustomAnalytics::eventMessage(world(), "drivingMode_" + std::to_string(currentLevel) + suffix);
}

// ---- scene start ----

void GameplayManager::start() {
    // Goes first because it switches panels off; run after SetLoadingScreen, it could hide a panel
    // that had just been shown.
    AtAwake();
    if (AdsControllerScript* a = ads.get()) a->RequestInterstitial();
    SetLoadingScreen();
    SoundSetting(0);
    sc = Ref<SpecialObjects>(world().findObjectOfType<SpecialObjects>());
    showScore();
    // Restart and GoToMainMenu started it before the reload.
    if (Device* d = device()) d->busyIndicator().stop();
    SceneObject* warning = WarningPanel.get();
    // Must be resolved before setEnviornment, which hands this reference to the spawned player.
    wps = Ref<WarningPanelScript>(warning ? warning->getComponent<WarningPanelScript>() : nullptr);
    setEnviornment();
}

void GameplayManager::AtAwake() {
    // Pause leaves the scale at 0 and none of the exits put it back, so each start of the scene
    // restores it.
    world().setTimeScale(1.0f);
    if (Device* d = device()) d->screen().rotateInLandscape();
    for (const Ref<SceneObject>& panel : shutDownPanelsAtStart) setActive(panel, false);
}

void GameplayManager::SetLoadingScreen() {
    if (AdsControllerScript* a = ads.get()) a->SetActiveBannerInt(1);
    showLoadingPanel(loadingPanel.get(), loadingScreens, store(), "GameplayManager");
}

// Takes 0 for the initial volumes, 1 to silence driving and 2 to restore it after a pause. Other
// values change nothing. Sound counts as on only when the stored setting is exactly 1.
void GameplayManager::SoundSetting(int a) {
    const bool soundOn = store().getInt(keys::kSoundSetting) == 1;
    switch (a) {
        case 0: {
            const float on = soundOn ? 1.0f : 0.0f;
            for (const Ref<AudioSource>& s : UIBtnSounds) setVolume(s, on);
            setVolume(levelCompleteSound, soundOn ? 0.6f : 0.0f);
            setVolume(hornSound, soundOn ? 0.4f : 0.0f);
            setVolume(forwardGearSound, on);
            setVolume(reverseGearSound, on);
            setVolume(startEngineSound, on);
            setVolume(reverseSound, soundOn ? 0.25f : 0.0f);
            setVolume(ruleFollowSound, soundOn ? 0.6f : 0.0f);
            setVolume(ruleNotFollowSound, soundOn ? 0.6f : 0.0f);
            break;
        }
        // UIBtnSounds and levelCompleteSound are left out on purpose of this silencing:
        // MissionComplete calls it and plays levelCompleteSound straight after.
        case 1:
            for (const Ref<AudioSource>* s :
                 {&hornSound, &forwardGearSound, &reverseGearSound, &startEngineSound,
                  &reverseSound, &ruleFollowSound, &ruleNotFollowSound})
                setVolume(*s, 0.0f);
            if (AudioSource* music = musicOf(sc)) music->setVolume(0.45f);
            break;
        case 2:
            // With the sound off the paused volumes (0) stay.
            if (soundOn) {
                setVolume(hornSound, 0.4f);
                setVolume(forwardGearSound, 1.0f);
                setVolume(reverseGearSound, 1.0f);
                setVolume(startEngineSound, 0.6f);
                setVolume(reverseSound, 0.25f);
                setVolume(ruleFollowSound, 0.6f);
                setVolume(ruleNotFollowSound, 0.6f);
            }
            // Outside the soundOn test because music has its own stored setting; this also ends
            // the 0.45 that case 1 set.
            MusicVolume();
            break;
        default:
            break;
    }
}

void GameplayManager::MusicVolume() {
    // The menu plays the same music louder; a level keeps it low.
    if (AudioSource* music = musicOf(sc))
        music->setVolume(store().getInt(keys::kMusicSetting) == 1 ? 0.15f : 0.0f);
}

void GameplayManager::setEnviornment() {
    Store& s = store();
    const int levelCount = static_cast<int>(mode1Levels.size());
    currentLevel = s.getInt(keys::kCurrentLevel);
    // Entry 0 is never played, so a list of 11 entries accepts levels 1 to 10. A null entry inside
    // that range is refused as well.
    if (currentLevel < 1 || currentLevel >= levelCount || !mode1Levels[currentLevel]) {
        logWarning(
            "GameplayManager: stored CurrentLevel {} is not a level of the {} listed; "
            "playing level 1",
            currentLevel, levelCount);
        // Without a usable level 1 the set-up ends here: no event is sent, no car is spawned and
        // the camera range stays as it was.
        if (levelCount < 2 || !mode1Levels[1]) {
            logError("GameplayManager: no level 1 to play; the scene lists {} level entries",
                     levelCount);
            return;
        }
        currentLevel = 1;
        // Written back because the level label, Next and SetPPOnLevelCompletion read the stored
        // number, not currentLevel.
        s.setInt(keys::kCurrentLevel, currentLevel);
    }
    // Sent only after the fallback has settled currentLevel, so the event names the level that is
    // really played.
    sendLevelEvent("_start");

    currentVehicleno = s.getInt(keys::kCurrentVehicle);
    const int carCount = static_cast<int>(Vehicles.size());
    if (currentVehicleno < 0 || currentVehicleno >= carCount || !Vehicles[currentVehicleno]) {
        logWarning(
            "GameplayManager: stored currentvehicle {} is not one of the {} cars; "
            "driving car 0",
            currentVehicleno, carCount);
        // Unlike the level, the replacement car is not saved. Car 0 itself may be missing, which
        // is why the entry is tested again before spawning.
        currentVehicleno = 0;
    }
    if (Text* t = lvlNoTxt.get()) t->text = std::to_string(s.getInt(keys::kCurrentLevel));

    LevelDataScript& level = *mode1Levels[static_cast<size_t>(currentLevel)];
    level.object().setActive(true);
    // A scene that cannot be loaded is logged and the set-up goes on, so the car and camera are
    // still prepared.
    try {
        world().loadSceneAdditive(level.SceneName);
    } catch (const ContentError& e) {
        logError("GameplayManager: level {} names scene '{}': {}", currentLevel, level.SceneName,
                 e.what());
    }

    // The count is tested first so that an empty list is never indexed.
    if (carCount == 0 || !Vehicles[static_cast<size_t>(currentVehicleno)]) {
        logError("GameplayManager: the scene lists no car to drive");
    } else {
        const SceneObject& carTemplate = *Vehicles[static_cast<size_t>(currentVehicleno)];
        SceneObject* spawn = level.Spawnpoint.get();
        SceneObject& car =
            spawn ? world().instantiate(carTemplate, spawn->position(), spawn->rotation())
                  : world().instantiate(carTemplate);
        currentVehicle = Ref<SceneObject>(&car);
        // The player gets its links back to this controller and to the warning panel here, since
        // the car does not exist until this point.
        if (PlayerScript* p = car.getComponent<PlayerScript>()) {
            p->setEnabled(true);
            player = Ref<PlayerScript>(p);
            p->gameplay = Ref<GameplayManager>(this);
            p->wps = wps;
        }
        if (FollowCamera* cam = camscript.get()) {
            cam->setTarget(&car);
            cam->findTarget();
        }
    }
    SetCamFar();
    setActive(controllerPanel, false);
}

// Higher stored quality draws farther: 2 gives 200, 3 gives 250 and 5 gives 360.
void GameplayManager::SetCamFar() {
    SceneObject* cam = gameCam.get();
    Camera* camera = cam ? cam->getComponent<Camera>() : nullptr;
    if (!camera) return;
    switch (store().getInt(keys::kGraphicQuality)) {
        case 1:
        case 2:
            camera->farClipPlane = 200.0f;
            break;
        case 3:
            camera->farClipPlane = 250.0f;
            break;
        case 4:
            camera->farClipPlane = 300.0f;
            break;
        case 5:
            camera->farClipPlane = 360.0f;
            break;
        default:
            break;  // as authored
    }
}

// Begins the drive itself, separately from start(), which leaves the controls panel hidden.
void GameplayManager::startlevel() {
    MusicVolume();
    if (AudioSource* engine = startEngineSound.get()) engine->play();
    if (FollowCamera* cam = camscript.get()) {
        cam->detach();  // the tutorial rig held it until now
        cam->setEnabled(true);
        CameraRegistry::setActive(world(), cam);
    }
    if (Button* b = SkipTutBtn.get()) b->object().setActive(false);
    if (Button* b = skipBusCycleLvlTutBtn.get()) b->object().setActive(false);
    SceneObject* controls = controllerPanel.get();
    // Skipped when the panel is already showing, so controls that are in use are not set up a
    // second time.
    if (!controls || !controls->activeSelf()) ControlsSettings();
}

// ---- every frame ----

void GameplayManager::update() {
    if (!missionCompleted) {
        SceneObject* gauge = speedometer.get();
        Image* image = gauge ? gauge->getComponent<Image>() : nullptr;
        if (image) {
            const Dashboard* dash = speed.get();
            const float kmh = dash ? static_cast<float>(dash->displayedSpeed()) : 0.0f;
            // The gauge is full at 100 km/h: 50 fills half, and 130 is capped at 1.
            image->setFillAmount(std::min(kmh / 100.0f, 1.0f));
        }
    } else if (SceneObject* handBrake = handBreakBtn.get()) {
        // Held for the rest of the run.
        if (PressControl* control = handBrake->getComponent<PressControl>()) {
            // Checked every frame, so a brake that gets released is pressed again on the next one.
            if (!control->isHeld()) control->hold(1.0f);
        }
    }
}

// ---- pause ----

void GameplayManager::Pause() {
    world().setTimeScale(0.0f);
    SoundSetting(1);
    setActive(controllerPanel, false);
    if (PausePanelScript* p = pauseScript.get()) p->object().setActive(true);
}

void GameplayManager::Resume() {
    world().setTimeScale(1.0f);
    // The label is the level's points: it shows them, never the coin balance.
    if (Text* t = levelPoints.get()) t->text = std::to_string(gameCurrentScore);
    if (AdsControllerScript* a = ads.get()) a->SetActiveBannerInt(0);
    SoundSetting(2);
    // A finished level keeps its controls hidden: pausing while the complete
    // panel is on its way must not hand the car back to the player.
    if (!missionCompleted) ControlsSettings();
}

// ---- respawn countdown ----

Sequence GameplayManager::Respawn() {
    // Tested only on entry; a countdown already under way when the level is completed runs to its
    // end.
    if (missionCompleted) {
        closeRespawningPanel();
        co_return;
    }
    setActive(respawningPanel, true);
    for (size_t i = 0; i <= 2; ++i) {
        // A missing entry still takes its second, so the countdown lasts three waits however many
        // pictures are listed.
        const Ref<SceneObject> step = i < repawningCount.size() ? repawningCount[i] : nullptr;
        setActive(step, true);
        co_await waitSeconds(1.0f);
        setActive(step, false);
    }
    closeRespawningPanel();
}

void GameplayManager::StartRespawn() {
    startSequence(Respawn());
}

void GameplayManager::closeRespawningPanel() {
    for (size_t i = 0; i < 3 && i < repawningCount.size(); ++i) setActive(repawningCount[i], false);
    setActive(respawningPanel, false);
}

// ---- leaving the level ----

void GameplayManager::SetLoadingSceneSprite() {
    // Advances the stored picture first, so that the loading panel opened next shows the new one.
    advanceLoadingScreen(store(), loadingScreens.size());
    SetLoadingScreen();
}

// Reloading runs start() again, so whatever the next run should read must be in the store before
// this call.
void GameplayManager::LoadLevel() {
    world().reloadActiveScene();
}

// The stored level is left alone, so the reload plays the same one again.
void GameplayManager::Restart() {
    sendLevelEvent("_restart");
    if (Device* d = device()) d->busyIndicator().start();
    SetLoadingSceneSprite();
    LoadLevel();
}

// 2 means skipped and 1 means continued after finishing; other values advance without an event.
void GameplayManager::Next(int a) {
    if (a == 2) {
        // Skipped through a rewarded ad: unlocks as if finished.
        sendLevelEvent("_skipped");
        // Must come before the stored level is raised, because the unlock is judged on that
        // number. With level 4 stored, it is 4 that counts as finished, and only then does the
        // store move to 5.
        SetPPOnLevelCompletion();
    } else if (a == 1) {
        sendLevelEvent("_next");
    }
    Store& s = store();
    const int stored = s.getInt(keys::kCurrentLevel);
    // The last level stays stored and is played again: with 11 entries, 9 becomes 10 but 10
    // remains 10.
    if (stored < static_cast<int>(mode1Levels.size()) - 1)
        s.setInt(keys::kCurrentLevel, stored + 1);
    SetLoadingSceneSprite();
    LoadLevel();
}

void GameplayManager::GoToMainMenu() {
    SetLoadingSceneSprite();
    if (Device* d = device()) d->busyIndicator().start();
    world().loadScene("MainMenu");
}

}  // namespace rr
