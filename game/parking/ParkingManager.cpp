/*
 * Runs one load of the parking scene from set-up to pause. start prepares screen, sound and floor,
 * then SetLevel picks the level and car from the store, loads the level's scene and spawns the
 * car. The level's own script later calls skipTut, which gives the camera and controls to the
 * player. From then on update holds the brakes where the mode or an ended level asks for it, and
 * Pause and Resume switch time, sound and controls. Stored numbers are checked against the scene's
 * lists before they are used as an index.
 */
#include "game/parking/ParkingManager.h"

#include <string>

#include "engine/audio/AudioSource.h"
#include "engine/camera/CameraRegistry.h"
#include "engine/camera/FollowCamera.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/input/PressControl.h"
#include "engine/platform/Device.h"
#include "engine/render/MeshRenderer.h"
#include "engine/ui/Text.h"
#include "engine/vehicle/CarController.h"
#include "game/ads/AdsControllerScript.h"
#include "game/ads/CustomAnalytics.h"
#include "game/driving/LevelDataScript.h"
#include "game/panels/LoadingPicture.h"
#include "game/panels/PausePanelScript.h"
#include "game/parking/IconData.h"
#include "game/parking/ParkingLevelScript.h"
#include "game/parking/ParkingPlayerScript.h"
#include "game/startup/SavedGame.h"
#include "game/startup/SpecialObjects.h"
#include "game/startup/StoreKeys.h"

namespace rr {

// ---- helpers ----

Store& ParkingManager::store() const {
    return savedGame(*this);
}

Device* ParkingManager::device() const {
    return world().service<Device>();
}

// Read from the store on each call, not cached: 2 is parking and 3 is steering.
int ParkingManager::mode() const {
    return store().getInt(keys::kMode);
}

std::string_view ParkingManager::levelKey() const {
    return mode() == 3 ? keys::kCurrentSteeringLevel : keys::kCurrentParkingLevel;
}

const char* ParkingManager::eventPrefix() const {
    switch (mode()) {
        case 2:
            return "parkingMode_";
        case 3:
            return "steeringMode_";
        default:
            return "";
    }
}

// Joins prefix, level number and suffix, so level 7 in mode 2 with "_start" sends
// "parkingMode_7_start". It uses currentLevel, which SetLevel must have settled first. Outside
// modes 2 and 3 the prefix is empty and nothing is sent.
void ParkingManager::sendLevelEvent(const char* suffix) {
    const std::string prefix = eventPrefix();
    if (prefix.empty()) return;
    CustomAnalytics::eventMessage(world(), prefix + std::to_string(currentLevel) + suffix);
}

CarController* ParkingManager::playerCar() const {
    SceneObject* car = currentVehicle.get();
    return car ? car->getComponent<CarController>() : nullptr;
}

// Null when the object is not set or carries no PressControl, so callers test the result before
// holding it.
PressControl* ParkingManager::controlOn(const Ref<SceneObject>& object) const {
    SceneObject* o = object.get();
    return o ? o->getComponent<PressControl>() : nullptr;
}

int ParkingManager::panelChances() const {
    const ParkingLevelScript* level = pls.get();
    return level ? level->chances : 0;
}

int ParkingManager::panelChancesLeft() const {
    const ParkingPlayerScript* car = player.get();
    return car ? car->countChances : 0;
}

// ---- scene start ----

void ParkingManager::start() {
    // Pause sets the time scale to 0 and Restart leaves it alone, so a freshly loaded scene sets
    // it back itself.
    world().setTimeScale(1.0f);
    if (Device* d = device()) {
        // The game turns between the two landscape orientations only.
        AutoRotation landscape;
        landscape.portrait = false;
        landscape.portraitUpsideDown = false;
        d->screen().setAutoRotation(landscape);
        d->screen().setOrientation(ScreenOrientation::AutoRotation);
    }
    for (const Ref<SceneObject>& panel : shutDownPanelsAtStart) setActive(panel, false);
    if (AdsControllerScript* a = ads.get()) a->RequestInterstitial();
    SetLoadingScreen();
    if (FollowCamera* cam = camScript.get()) CameraRegistry::setActive(world(), cam);
    SoundSetting(0);
    sc = Ref<SpecialObjects>(world().findObjectOfType<SpecialObjects>());
    // The scene that asked for this load started it.
    if (Device* d = device()) d->busyIndicator().stop();
    // SetLevel creates the car and fills in player, so the link from the car back to this manager
    // can only be made after it.
    SetEnviornment();
    SetLevel();
    if (ParkingPlayerScript* p = player.get()) p->pm = Ref<ParkingManager>(this);
}

void ParkingManager::SetLoadingScreen() {
    if (AdsControllerScript* a = ads.get()) a->SetActiveBannerInt(1);
    showLoadingPanel(loadingPanel.get(), loadingScreens, store(), "ParkingManager");
}

// Takes 0 at scene start, 1 for a pause or an ended level and 2 on resume; other values change
// nothing. Case 0 writes every volume for sound on or off, so the later cases start from a known
// state.
void ParkingManager::SoundSetting(int a) {
    const bool soundOn = store().getInt(keys::kSoundSetting) == 1;
    switch (a) {
        case 0: {
            const float on = soundOn ? 1.0f : 0.0f;
            for (const Ref<AudioSource>& s : UIBtnSounds) setVolume(s, on);
            setVolume(levelCompleteSound, soundOn ? 0.6f : 0.0f);
            setVolume(levelFailSound, soundOn ? 0.6f : 0.0f);
            setVolume(reverseGearSound, on);
            setVolume(forwardGearSound, on);
            setVolume(startEngineSound, soundOn ? 0.6f : 0.0f);
            setVolume(reverseSound, soundOn ? 0.25f : 0.0f);
            break;
        }
        case 1:
            // The complete and fail sounds are left out on purpose: MissionComplete and
            // MissionFail play theirs right after this call, and muting them here would silence
            // it.
            for (const Ref<AudioSource>* s :
                 {&reverseGearSound, &forwardGearSound, &startEngineSound, &reverseSound})
                setVolume(*s, 0.0f);
            if (AudioSource* music = musicOf(sc)) music->setVolume(0.45f);
            break;
        case 2:
            // With the sound off the paused volumes stay.
            if (soundOn) {
                setVolume(levelCompleteSound, 0.6f);
                setVolume(levelFailSound, 0.6f);
                setVolume(reverseGearSound, 1.0f);
                setVolume(forwardGearSound, 1.0f);
                setVolume(startEngineSound, 0.6f);
                setVolume(reverseSound, 0.25f);
            }
            MusicVolume();
            break;
        default:
            break;
    }
}

void ParkingManager::MusicVolume() {
    // Looks the setting up each time, so a change takes effect at the next call, for example on
    // resume.
    if (AudioSource* music = musicOf(sc))
        music->setVolume(store().getInt(keys::kMusicSetting) == 1 ? 0.15f : 0.0f);
}

// The floor looks repeat every seven levels: level 9 gives 9 % 7 = 2, and level 7 gives 0. A
// negative stored level leaves a negative remainder in C++, hence the check below zero as well as
// against the list size.
void ParkingManager::SetEnviornment() {
    const int m = mode();
    if (m != 2 && m != 3) return;
    const int level = store().getInt(levelKey());
    const int look = level % kFloorLooks;
    if (look < 0 || static_cast<size_t>(look) >= floorTextures.size()) {
        logWarning(
            "ParkingManager: level {} wants floor look {} of the {} listed; leaving the floor "
            "as it is",
            level, look, floorTextures.size());
        return;
    }
    // Replaces material slot 0 on each listed floor renderer; empty entries are passed over.
    for (const Ref<MeshRenderer>& r : floor)
        if (MeshRenderer* renderer = r.get())
            renderer->setSharedMaterial(0, floorTextures[static_cast<size_t>(look)]);
}

// Settles the level first, then the car, falling back to level 1 and car 0 when the stored choice
// cannot be used. It returns early, with no car spawned, if even the fallback is not listed, so
// player may still be null afterwards.
void ParkingManager::SetLevel() {
    Store& s = store();
    const int m = mode();
    const int levelCount = static_cast<int>(mode2Levels.size());
    if (m == 2 || m == 3) {
        currentLevel = s.getInt(levelKey());
        // Entry 0 of mode2Levels is never played, so with 21 entries the valid levels are 1 to 20.
        // The range tests come before the lookup because the index is only valid once they pass.
        if (currentLevel < 1 || currentLevel >= levelCount || !mode2Levels[currentLevel]) {
            logWarning(
                "ParkingManager: stored {} {} is not a level of the {} listed; playing level 1",
                levelKey(), currentLevel, levelCount);
            currentLevel = 1;
            // Written back because Next and the unlocking read the stored number, not
            // currentLevel, and both must agree on the level being played.
            s.setInt(levelKey(), currentLevel);
        }
        if (Text* t = lvlNoTxt.get()) t->text = std::to_string(currentLevel);
    } else {
        // Only the menu's parking and steering lists open this scene.
        logWarning(
            "ParkingManager: stored Mode {} is neither parking nor steering; playing level 1", m);
        currentLevel = 1;
    }
    // Tested again because the fallback itself may be absent: a list with one entry has only index
    // 0, so level 1 does not exist.
    if (currentLevel >= levelCount || !mode2Levels[currentLevel]) {
        logError("ParkingManager: no level {} to play; the scene lists {} level entries",
                 currentLevel, levelCount);
        return;
    }
    sendLevelEvent("_start");

    currentVehicleno_ = s.getInt(keys::kCurrentVehicle);
    const int carCount = static_cast<int>(Vehicles.size());
    if (currentVehicleno_ < 0 || currentVehicleno_ >= carCount || !Vehicles[currentVehicleno_]) {
        logWarning(
            "ParkingManager: stored currentvehicle {} is not one of the {} cars; driving car 0",
            currentVehicleno_, carCount);
        currentVehicleno_ = 0;
    }
    logDebug("Current Level : {}", currentLevel);

    LevelDataScript& level = *mode2Levels[static_cast<size_t>(currentLevel)];
    level.object().setActive(true);
    try {
        // A scene that cannot be loaded is logged and the set-up goes on, so the car is still
        // spawned.
        world().loadSceneAdditive(level.SceneName);
    } catch (const ContentError& e) {
        logError("ParkingManager: level {} names scene '{}': {}", currentLevel, level.SceneName,
                 e.what());
    }

    // Car 0 may have been chosen as a fallback without a look at its entry, so it needs its own
    // test here.
    if (carCount == 0 || !Vehicles[static_cast<size_t>(currentVehicleno_)]) {
        logError("ParkingManager: the scene lists no car to drive");
        return;
    }
    // The listed car serves as a template: the one driven is a copy, placed at the level's spawn
    // point if it has one.
    const SceneObject& carTemplate = *Vehicles[static_cast<size_t>(currentVehicleno_)];
    SceneObject* spawn = level.Spawnpoint.get();
    SceneObject& car = spawn
                           ? world().instantiate(carTemplate, spawn->position(), spawn->rotation())
                           : world().instantiate(carTemplate);
    car.setActive(true);
    currentVehicle = Ref<SceneObject>(&car);
    player = Ref<ParkingPlayerScript>(car.getComponent<ParkingPlayerScript>());
    if (!player) logError("ParkingManager: car {} has no ParkingPlayerScript", currentVehicleno_);
}

// ---- hand-over to the player ----

void ParkingManager::skipTut() {
    setActive(skipBtn, false);
    if (FollowCamera* cam = camScript.get()) {
        cam->detach();  // the fly-over's path held it until now
        cam->setTarget(currentVehicle.get());
        cam->setEnabled(true);
        cam->findTarget();
        CameraRegistry::setActive(world(), cam);
    }
    // Besides marking the game as running, this tells the fly-over steps in ParkingLevelScript
    // that the hand-over is done, so they do not take the camera again.
    gamePause = false;
    MusicVolume();
    if (AudioSource* s = startEngineSound.get()) s->play();
    // Controls come last, and not for a level that has already ended, since ControlsSettings would
    // show them again.
    if (!levelEnded()) ControlsSettings();
}

// ---- every frame ----

void ParkingManager::update() {
    // Repeated each frame while the level is ended; the foot brake is added only when automatic
    // gears are off.
    if (levelEnded()) {
        // Held for the rest of the run, so the car cannot roll away.
        if (PressControl* handBrake = controlOn(handbreakBtn)) handBrake->hold(1.0f);
        if (store().getInt(keys::kAutoGear) == 0)
            if (PressControl* brake = controlOn(breakBtn)) brake->hold(1.0f);
    }
    if (mode() == 3) {
        // Letting go of the wheel brakes; a key or a controller holding it
        // counts as a hand on it.
        PressControl* brake = controlOn(breakBtn);
        // steeringBtnUP_ starts out true, so in steering mode the car is braked until the wheel is
        // first gripped. Either a pointer on the wheel or a pressed grip is enough to let the
        // brake go.
        const PressControl* grip = wheelGrip();
        const bool released = steeringBtnUP_ && !(grip && grip->pressed());
        if (brake) {
            if (released || levelEnded())
                brake->hold(1.0f);
            else
                brake->releaseHold();
        }
    }
}

// ---- pause ----

void ParkingManager::Pause() {
    world().setTimeScale(0.0f);
    SoundSetting(1);
    gamePause = true;
    setActive(controllerBtnsUI, false);
    if (PausePanelScript* p = pauseScript.get()) p->object().setActive(true);
}

// Undoes Pause. ControlsSettings reads the gear and control choices from the store again, so a
// choice changed during the pause applies from here on.
void ParkingManager::Resume() {
    SoundSetting(2);
    gamePause = false;
    if (AdsControllerScript* a = ads.get()) a->SetActiveBannerInt(0);
    world().setTimeScale(1.0f);
    // An ended level keeps its controls hidden.
    if (!levelEnded()) ControlsSettings();
}

// ParkingLevelScript schedules this 0.5 s after its start. It also reverses the banner switch that
// SetLoadingScreen made.
void ParkingManager::DeactivateLoadingPanel() {
    setActive(loadingPanel, false);
    if (AdsControllerScript* a = ads.get()) a->SetActiveBannerInt(0);
}

void ParkingManager::Crashed(SceneObject& hit) {
    const IconData* icon = hit.getComponent<IconData>();
    SceneObject* target = icon ? icon->iconTargetPosition.get() : nullptr;
    SceneObject* marker = crashIcon.get();
    if (!target || !marker) {
        logWarning("ParkingManager: '{}' has no crash-marker point{}; no marker placed", hit.path(),
                   marker ? "" : " (or the scene no marker)");
        return;
    }
    // Made as a child of the target point, so a local position of zero puts the marker exactly on
    // that point.
    SceneObject& copy = world().instantiate(*marker, target);
    copy.setLocalPosition(glm::vec3(0.0f));
    copy.setActive(true);
    tempCrashIcon = Ref<SceneObject>(&copy);
}

}  // namespace rr
