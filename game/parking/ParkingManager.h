#pragma once

#include <string>
#include <vector>

#include "engine/core/AssetKinds.h"
#include "engine/core/SceneObject.h"
#include "game/ads/AdLevelHost.h"
#include "game/panels/ParkingPanelHost.h"

namespace rr {

class AdsControllerScript;
class AudioSource;
class CarController;
class CompletePanelScript;
class Device;
class FailPanelScript;
class FollowCamera;
class Image;
class LevelDataScript;
class MeshRenderer;
class MobileControls;
class ParkingLevelScript;
class ParkingPlayerScript;
class PausePanelScript;
class PressControl;
class SpecialObjects;
class Store;
class Text;

// The controller of "ParkingScene", shared by the parking mode (2) and the
// steering mode (3): sets up the floor, the chosen level and car, hands the
// camera and the controls to the player once the level's fly-over is over,
// pauses, and ends the level (completion with its rating request and
// unlocks, failure) and leaves it. One per load of the scene.
//
// Once a level has ended, completed or failed, it stays ended: hits and the
// bay count for nothing, neither end runs again, the car is held and resume
// leaves the controls hidden.
//
// The implementation is split by concern: ParkingManager.cpp (set-up, sound,
// frame, pause), ParkingManagerControls.cpp (controls per mode) and
// ParkingManagerCompletion.cpp (the end of a level and the ways out).
class ParkingManager : public Component, public ParkingPanelHost, public AdLevelHost {
public:
    std::vector<Ref<SceneObject>> shutDownPanelsAtStart;
    int32_t currentLevel = 0;
    Ref<SceneObject> currentVehicle;
    std::vector<Ref<SceneObject>> Vehicles;
    int32_t gameCurrentScore = 450;
    Ref<FollowCamera> camScript;
    Ref<MobileControls> UIMobBtn;
    Ref<SceneObject> gameCam;
    Ref<SceneObject> skipBtn;
    bool missionCompleted = false;
    std::vector<Ref<LevelDataScript>> mode2Levels;
    Ref<SceneObject> loadingPanel;
    Ref<SceneObject> controllerBtnsUI;
    bool gamePause = true;
    std::vector<Ref<MeshRenderer>> floor;
    Ref<Text> lvlNoTxt;
    Ref<Text> chancesTxt;
    Ref<ParkingPlayerScript> player;
    Ref<ParkingLevelScript> pls;
    Ref<SpecialObjects> sc;
    Ref<SceneObject> handbreakBtn;
    std::vector<MaterialHandle> floorTextures;
    std::vector<SpriteHandle> loadingScreens;
    bool gearBool = true;
    Ref<SceneObject> gearUpBtn;
    Ref<SceneObject> gearDownBtn;
    Ref<Image> leftTurnHighlighter;
    Ref<Image> rightTurnHighlighter;
    std::vector<Ref<AudioSource>> UIBtnSounds;
    Ref<AudioSource> forwardGearSound;
    Ref<AudioSource> reverseGearSound;
    Ref<AudioSource> levelCompleteSound;
    Ref<AudioSource> levelFailSound;
    Ref<AudioSource> startEngineSound;
    Ref<AudioSource> reverseSound;
    Ref<SceneObject> btnPanel;
    Ref<SceneObject> steeringWheel;
    Ref<Image> steeringWheelHighlighter;
    SpriteHandle blueHighlighter;
    SpriteHandle redHighlighter;
    SpriteHandle acceleratorBtnPressed;
    SpriteHandle acceleratorBtnUnpressed;
    SpriteHandle breakBtnPressed;
    SpriteHandle breakBtnUnpressed;
    Ref<SceneObject> acceleratorBtn;
    Ref<SceneObject> breakBtn;
    Ref<SceneObject> crashIcon;
    Ref<SceneObject> tempCrashIcon;
    Ref<PausePanelScript> pauseScript;
    Ref<CompletePanelScript> missionCompleteScript;
    Ref<FailPanelScript> missionFailScript;
    Ref<SceneObject> rateUsPanel;
    Ref<SceneObject> notifyPanel;
    Ref<AdsControllerScript> ads;

    static constexpr int kFloorLooks = 7;

    // ---- set-up, sound, frame, pause (ParkingManager.cpp) ----
    void start() override;
    void update() override;
    void SetLoadingScreen();
    void SoundSetting(int a);
    void MusicVolume();
    void SetEnviornment();
    void SetLevel();
    void skipTut();
    void Pause();
    void Resume();
    void DeactivateLoadingPanel();
    void Crashed(SceneObject& hit);

    // ---- controls per mode (ParkingManagerControls.cpp) ----
    void ControlsSettings();
    void GearSettings(int a);
    void HighlighterColor(int col);
    void LeftTurnPointer(int a);
    void RightTurnPointer(int a);
    void SteeringPointerDown();
    void SteeringPointerUp();
    void AcceleratorPointerDOWN();
    void AcceleratorPointerUP();
    void BreakPointerDOWN();
    void BreakPointerUP();

    // ---- the end of a level and the ways out (ParkingManagerCompletion.cpp) ----
    void MissionComplete();
    void RatedUs(int a);
    void Complete();
    void ShowCompletePanel();
    void GiveHundredExtraCoins();
    void MissionFail();
    void SetPPOnLevelCompletion();
    void UnlockMode();
    void Next(int a);
    void Restart();
    void GoToMainMenu();
    void SetLoadingSceneSprite();
    void LoadLevel();
    void SetNotifyPanel();

    // Completed or failed: nothing the car does counts any more.
    bool levelEnded() const { return missionCompleted || missionFailed_; }
    bool steeringBtnUp() const { return steeringBtnUP_; }
    int vehicleIndex() const { return currentVehicleno_; }

    // ---- ParkingPanelHost ----
    int panelCurrentLevel() const override { return currentLevel; }
    int panelLevelCount() const override { return static_cast<int>(mode2Levels.size()); }
    int panelScore() const override { return gameCurrentScore; }
    void setPanelScore(int score) override { gameCurrentScore = score; }
    int panelChances() const override;
    int panelChancesLeft() const override;
    void setPanelGearBool(bool forward) override { gearBool = forward; }

    // ---- what the scene's ad call site asks of it (ParkingManagerAds.cpp) ----
    void adNext(int a) override;
    void adRestart() override;
    void adGoToMainMenu() override;
    void adGiveHundredExtraCoins() override;
    void adNotify(const std::string& message) override;

    static void describe(TypeBuilder<ParkingManager>& t);

private:
    Store& store() const;
    Device* device() const;
    int mode() const;
    // "CurrentParkingLevel" in mode 3 is "CurrentSteeringLevel"; the level key
    // of every other mode is the parking one.
    std::string_view levelKey() const;
    // The analytics prefix of the mode, or empty outside modes 2 and 3.
    const char* eventPrefix() const;
    void sendLevelEvent(const char* suffix);
    int loadingScreenIndex() const;
    CarController* playerCar() const;
    PressControl* controlOn(const Ref<SceneObject>& object) const;
    // The grip control on the steering wheel: pressed while it is held.
    PressControl* wheelGrip() const;
    void setButtonPicture(const Ref<SceneObject>& button, const SpriteHandle& sprite);
    void showGearButton();

    int32_t currentVehicleno_ = 0;
    bool steeringBtnUP_ = true;
    bool missionFailed_ = false;
};

}  // namespace rr
