#pragma once

#include <string>
#include <vector>

#include "engine/core/AssetKinds.h"
#include "engine/core/SceneObject.h"
#include "game/startup/StoreKeys.h"

namespace rr {

class AdBreakScript;
class AudioSource;
class Button;
class Device;
class GaragePoints;
class Image;
class SpecialObjects;
class Store;
class Text;
class vehicledata;

// The controller of the menu scene "MainMenu": the scene-start sequence, the
// mode selection and its unlocks, the three level lists, starting a level,
// the notification panel, the settings panel, the garage with its camera and
// purchases, the vehicle modifications and the menu's ad calls. One per load
// of the scene; leaving a level for the menu loads the scene afresh.
//
// The implementation is split by concern: MainMenuManager.cpp (scene start,
// modes, level lists, level start, notifications), MainMenuManagerSettings.cpp
// (the settings panel), MainMenuManagerGarage.cpp (display car, browsing,
// buying, the garage camera, reward polling), CustomizeVehicle.cpp (the
// modifications) and MainMenuManagerAds.cpp (banners, interstitials, ad breaks).
class MainMenuManager : public Component {
public:
    // ---- menu flow, modes and level selection ----
    std::vector<Ref<SceneObject>> shutDownPanelsAtStart;
    Ref<Text> MM_points;
    Ref<SceneObject> mainMenuPanel;
    Ref<SceneObject> loadingPanel;  // child 0 carries the loading picture
    Ref<SceneObject> modeSelectionPanel;
    Ref<SceneObject> drivingModePanel;
    Ref<SceneObject> parkingModePanel;
    Ref<SceneObject> steeringModePanel;
    int32_t modeNo = 0;
    Ref<AdBreakScript> adBreakScript;
    Ref<SceneObject> notifyPanel;
    bool internetAvailable = false;
    SpriteHandle lockLvlSprite;
    SpriteHandle unlockLvlSprite;
    SpriteHandle currentLvlSprite;
    SpriteHandle parkingModeOpenSprite;
    SpriteHandle parkingModeLockSprite;
    SpriteHandle steeringModeOpenSprite;
    SpriteHandle steeringModeLockSprite;
    Ref<SceneObject> parkingModeLockIcon;
    Ref<SceneObject> steeringModeLockIcon;
    Ref<SceneObject> parkingModeBtn;
    Ref<SceneObject> steeringModeBtn;
    Color lvlBtnUnlock = Color::white();
    Color lvlBtnLock = Color::white();
    // Index j is the button of level j; index 0 is never touched (and may be empty).
    std::vector<Ref<SceneObject>> drivingLevelsLockBtns;
    std::vector<Ref<SceneObject>> parkingLevelsLockBtns;
    std::vector<Ref<SceneObject>> steeringLevelsLockBtns;
    std::vector<SpriteHandle> loadingScreens;
    Ref<SpecialObjects> so;

    // ---- settings panel ----
    Ref<SceneObject> audioPanelBtn;
    Ref<SceneObject> qualityPanelBtn;
    Ref<SceneObject> gearPanelBtn;
    SpriteHandle selectedSettingsSprite;
    SpriteHandle unselectedSettingsSprite;
    Ref<Image> personalizedAdBtn;
    Ref<SceneObject> buttonControl;
    Ref<SceneObject> steeringControl;
    SpriteHandle controlsSelectedSprite;
    SpriteHandle controlsDeselectedSprite;
    Ref<SceneObject> autoGearBtn;
    Ref<SceneObject> manualGearBtn;
    SpriteHandle selectedBtnSprite;
    SpriteHandle deselectedRedBtnSprite;
    Ref<SceneObject> soundBtn;
    Ref<SceneObject> musicBtn;
    std::vector<Ref<AudioSource>> sounds;
    SpriteHandle btnOnSprite;
    SpriteHandle btnOffSprite;
    std::vector<Ref<SceneObject>> GrahicQualityBtns;  // element i - 1 is quality step i

    // ---- garage and purchases ----
    std::vector<Ref<SceneObject>> vehicles;  // display cars by car index
    Ref<SceneObject> mainCamera;
    Ref<GaragePoints> GP;
    bool reverce2GaragePointBool = false;
    bool reverce2MMPointBool = false;
    int32_t reverceInt = 0;
    int32_t currentVehicle = 0;
    std::vector<int32_t> vehiclesCoinPrice;
    Ref<Text> vehicleCoinText;
    Ref<SceneObject> buyVehicleBtnCoin;
    Ref<SceneObject> selectVehicleBtn;
    Ref<SceneObject> selectedVehicleBtn;
    Ref<SceneObject> startLevelBtn;
    Ref<SceneObject> modifyVehicleButton;
    Ref<SceneObject> nextBtn;
    Ref<SceneObject> previousBtn;
    Ref<SceneObject> garagePanel;
    // The displayed car's name over its price or "Owned"; the car in use has
    // its name alone, its marker says "In use" (the car object's name is the
    // catalogue's).
    Ref<Text> vehicleNameText;

    // ---- vehicle modifications ----
    Ref<vehicledata> data;
    Ref<SceneObject> spoilerBtn;
    std::vector<Ref<Button>> paintBtns;
    std::vector<Ref<Button>> windowBtns;
    std::vector<Ref<Button>> rimBtns;
    std::vector<Ref<Button>> spoilerBtns;
    std::vector<Ref<Button>> camberBtns;
    std::vector<Ref<Button>> suspensionBtns;
    int32_t currentBodyColor = 0;
    int32_t currentWindowColor = 0;
    int32_t currentRimTexture = 0;
    int32_t currentSpoilerColor = 0;
    int32_t currentCamberSetting = 0;
    int32_t currentSuspensionSetting = 0;
    Ref<SceneObject> paintBuyBtn;
    Ref<SceneObject> windowBuyBtn;
    Ref<SceneObject> rimBuyBtn;
    Ref<SceneObject> spoilerBuyBtn;
    Ref<SceneObject> camberBuyBtn;
    Ref<SceneObject> suspensionBuyBtn;

    // ---- ads ----
    int32_t activeBannerInt = 0;  // 0 both hidden, 1 both shown, 2 top hidden, 3 bottom shown
    // The line on the reward panel that says what the ad pays (set by AdDecisionPanel).
    Ref<Text> rewardOfferText;

    // ---- how the level lists are built ----
    // Each mode's level buttons are made when the scene starts, one per level
    // descriptor (a child with a LevelDataScript; the first is entry 0, which
    // no button stands for), from the mode's button template into its grid.
    // A list authored by hand (non-empty) is kept as it is.
    Ref<SceneObject> drivingLevelSet;
    Ref<SceneObject> parkingLevelSet;  // serves the parking and the steering lists
    Ref<SceneObject> drivingLevelBtnTemplate;
    Ref<SceneObject> parkingLevelBtnTemplate;
    Ref<SceneObject> drivingLevelGrid;
    Ref<SceneObject> parkingLevelGrid;
    Ref<SceneObject> steeringLevelGrid;
    // The label under a level list that has no levels yet (hidden otherwise).
    Ref<SceneObject> parkingNoLevels;
    Ref<SceneObject> steeringNoLevels;

    static constexpr float kLoadingPanelSeconds = 1.5f;
    static constexpr float kAdBreakSeconds = 1.0f;
    static constexpr const char* kParkingLockedText = "Complete 10 Levels to Open Parking Mode";
    static constexpr const char* kSteeringLockedText = "Complete 20 Levels to Open Steering Mode";
    static constexpr const char* kNoInternetText = "No Internet";

    void start() override;
    void update() override;

    // ---- menu flow (MainMenuManager.cpp) ----
    void AtAwake();
    void SetModeNoZero();
    void OpenMode();
    void SelectMode(int no);
    void SetDrivingLevelLockBtns();
    void SetParkingLevelLockBtns();
    void SetSteeringLevelLockBtns();
    void LevelUnlocked();
    void SelectLevel(int no);
    void StartLevel();
    void LoadScene();
    void SetLoadingSceneSprite();
    void SetLoadingScreen();
    void LoadingPanel();
    void SetNotifyPanel();
    void NoInternet();
    // A level button's second step: the mode's list gives way to the garage
    // panel, where the chosen level is started.
    void OpenLevelGarage();
    // Leaves the game (the desktop's quit button).
    void QuitGame();
    // The message in the notification panel, restarting it first.
    void notify(const std::string& message);

    // ---- settings (MainMenuManagerSettings.cpp) ----
    void SetSettingPanel(int a);
    void ChangeControlSettings(int a);
    void ControlesSetting();
    void GearAutoManual();
    void SetSoundAndMusic(int a);
    void SoundSetting();
    void MusicSetting();
    void ManuallySetGraphicQuality(int q);
    void GBtnController();
    void PrivacyPolicy();
    void RateUs();

    // ---- garage (MainMenuManagerGarage.cpp) ----
    void SetAllVehiclesFalse();
    void SpawnVehicle();
    void ChangeArrowBtns();
    void SetVehicleBuyBtn();
    void SetVehicleSelectBtn();
    void ChangeVehicle(int a);
    void SelectVehicle();
    void BuyVehicleByCoins();
    void GiveVehicle(int car);
    void OpenGarage();
    void GarageBackBtn();
    void SelectBtnFun();
    void UpdateTotalPoints();
    void GiveFreeCoins();
    void SetGarageCamPos(int point);
    void ReverceCamToGaragePoint(int a);
    void Reverce2MMPoint();
    void CamRotationAndSmoothFollow(int a);
    // The reward polling and the camera flights, run every frame.
    void garageUpkeep();
    // The rewarded-ad result the ad manager left in the store (every fifth frame).
    void pollReward();
    static constexpr const char* kInsufficientCoinsText = "Insufficient Coins";
    static constexpr const char* kVehiclePurchasedText = "Vehicle Purchased";
    static constexpr const char* kCoinsAddedText = "500 Coins Added";
    // The flight into the garage and back to the menu view: fixed speeds
    // (units and degrees per second), not the points' lists.
    static constexpr float kGarageFlightSpeed = 1.0f;
    static constexpr float kGarageFlightTurn = 11.0f;
    static constexpr float kMenuReturnSpeed = 2.0f;
    static constexpr float kMenuReturnTurn = 8.0f;

    // ---- modifications (CustomizeVehicle.cpp) ----
    void CustomizeVehicle();
    void SetVehiclePaint();
    void CheckBodyPaintLockBtns(int m);
    void SetBodyPaintHighlighter(int h);
    void ChangeBodyTexture(int m);
    void SetBodyTexture(int m);
    void SetPaintBuyBtn(int m);
    void ResetBodySettings();
    void BuyBodyPaintCoins();
    void SetWindowsColor();
    void CheckWindowLockBtns(int m);
    void SetWindowHighlighter(int h);
    void ChangeWindowsTintColor(int m);
    void SetWindowColor(int m);
    void SetWindowBuyBtn(int m);
    void ResetWindowSettings();
    void BuyWindow();
    void SetWheelTexture();
    void CheckWheelLockBtns(int m);
    void SetWheelHighlighter(int h);
    void ChangeWheelTexture(int m);
    void SetWheelTexture(int m);
    void SetWheelBuyBtn(int m);
    void ResetWheelSettings();
    void BuyRim();
    void SetSpoilerColor();
    void CheckSpolierLockBtns(int m);
    void SetSpolierHighlighter(int h);
    void ChangeSpoilerColor(int m);
    void SetSpoilerColor(int m);
    void SetSpolierBuyBtn(int m);
    void ResetSpolierSettings();
    void BuySpolier();
    void SetVehicleCamber();
    void CheckCamberLockBtns(int m);
    void SetCamberHighlighter(int h);
    void ChangeVehicleCamber(int m);
    void SetCambersettings(int m);
    void SetCamberBuyBtn(int m);
    void ResetCamberSettings();
    void BuyCamber();
    void SetVehicleSuspension();
    void CheckSuspensionLockBtns(int m);
    void SetSuspensionHighlighter(int h);
    void ChangeVehicleSuspension(int m);
    void SetSuspensionSettings(int m);
    void SetSuspensionBuyBtn(int m);
    void ResetSuspensionSettings();
    void BuySuspension();

    // ---- ads (MainMenuManagerAds.cpp) ----
    void SetActiveBannerInt(int state);
    void RequestInterstitial();
    // Shows the interstitial if one is ready, then loads the level whatever it did.
    void ShowInterstitial();
    void InternetReachable();
    // The personalised-ads switch shows the stored choice; after a change in
    // the privacy panel (1) the bottom banner comes back two seconds later.
    void AdPrivacy(int comingFrom);
    // The offer of a rewarded ad: 1 500 coins, 2 the next level of the mode.
    void AdDecisionPanel(int kind);
    // The offer's confirm button, and its "no thanks" (nothing stays pending).
    void ShowAd();
    void DeclineAd();
    void ShowRewardedVideo();
    void ShowAdaptiveBanner();
    void ShowSmartBottomBanner();
    void HideAdaptiveBanner();
    void HideSmartBottomBanner();
    // Hides again a banner that came up while the state says hidden (every fifth frame).
    void bannerUpkeep();
    static constexpr float kPrivacyBannerSeconds = 2.0f;
    static constexpr const char* kCoinsOfferText = "Watch an ad for 500 coins";

    static void describe(TypeBuilder<MainMenuManager>& t);
    // The fields and operations of the garage and of the modifications,
    // bound where they are implemented.
    static void describeGarage(TypeBuilder<MainMenuManager>& t);
    static void describeCustomize(TypeBuilder<MainMenuManager>& t);

private:
    Store& store() const;
    Device* device() const;
    // The stored picture index, or 0 (with a log line) when it is not one of
    // the pictures.
    int loadingScreenIndex() const;
    // Builds each mode's level buttons from its descriptors (see the fields).
    void buildLevelLists();
    void refreshLevelBtns(const std::vector<Ref<SceneObject>>& btns, int lockLevel, bool driving);
    void refreshModeBtn(SceneObject* btn, SceneObject* lockIcon, int open,
                        const SpriteHandle& openSprite, const SpriteHandle& lockSprite);
    void openModePanel(int mode, const Ref<SceneObject>& panel);
    void showCoins();
    void showVehicleName();
    void showAdBreak();
    // What the reward panel says the ad pays.
    std::string rewardOffer(int kind) const;
    int32_t shownCoins_ = -1;

    // The modifications' shared steps (CustomizeVehicle.cpp): each family's
    // bound operations are these with the family's own buttons and fields.
    struct Family;
    Family family(keys::ModFamily f);
    bool optionExists(keys::ModFamily f, int m) const;
    bool optionOwned(keys::ModFamily f, int m) const;
    int storedOption(keys::ModFamily f) const;  // range-checked: 0 when damaged
    void openTab(keys::ModFamily f);
    void lockMarker(keys::ModFamily f, int m);
    void highlight(keys::ModFamily f, int h);
    void preview(keys::ModFamily f, int m);
    void choose(keys::ModFamily f, int m);
    void buyControl(keys::ModFamily f, int m);
    void resetFamily(keys::ModFamily f);
    void buyOption(keys::ModFamily f);
};

}  // namespace rr
