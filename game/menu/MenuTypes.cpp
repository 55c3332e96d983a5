/*
 * Describes the menu controller to the type system and adds the menu's component types to the
 * registry. Registration pairs a name with a C++ type, and the describe functions pair further
 * names with data members and callable operations. The controller's own description is spread over
 * three functions: the one here covers panels, levels, settings and ads, then passes the same
 * builder on to describeGarage and describeCustomize. The other registered components keep their
 * describe functions beside their own code, so a change to one of their fields is made there and
 * not here.
 */
#include "game/menu/MenuTypes.h"

#include "engine/audio/AudioSource.h"
#include "game/ads/AdBreakScript.h"
#include "engine/core/TypeRegistry.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "game/menu/MainMenuManager.h"
#include "game/menu/MenuProps.h"
#include "game/menu/NotificationScript.h"
#include "game/startup/SpecialObjects.h"

namespace rr {

// A member or method can be reached by name through this description only once it is listed here
// or in one of the two functions called at the end. The quoted name is plain text, separate from
// the C++ identifier: renaming a member leaves the string as it was, and whatever looks it up by
// the old string goes on working. Change a string only together with the data that uses it, and
// keep unusual spellings such as GrahicQualityBtns exactly as they stand.
void MainMenuManager::describe(TypeBuilder<MainMenuManager>& t) {
    using M = MainMenuManager;
    // The chain runs in groups: panels and level buttons first, then settings, ads and the pieces
    // the level lists are built from. In that last group driving and parking each have a level set
    // and a button template, while steering has just a grid and parkingNoLevels has a steering
    // counterpart. Pointers to members carry their own types, so numbers, references and lists
    // pass through the same call.
    t.field("shutDownPanelsAtStart", &M::shutDownPanelsAtStart)
        .field("MM_points", &M::MM_points)
        .field("mainMenuPanel", &M::mainMenuPanel)
        .field("loadingPanel", &M::loadingPanel)
        .field("modeSelectionPanel", &M::modeSelectionPanel)
        .field("drivingModePanel", &M::drivingModePanel)
        .field("parkingModePanel", &M::parkingModePanel)
        .field("steeringModePanel", &M::steeringModePanel)
        .field("modeNo", &M::modeNo)
        .field("adBreakScript", &M::adBreakScript)
        .field("notifyPanel", &M::notifyPanel)
        .field("internetAvailable", &M::internetAvailable)
        .field("lockLvlSprite", &M::lockLvlSprite)
        .field("unlockLvlSprite", &M::unlockLvlSprite)
        .field("currentLvlSprite", &M::currentLvlSprite)
        .field("parkingModeOpenSprite", &M::parkingModeOpenSprite)
        .field("parkingModeLockSprite", &M::parkingModeLockSprite)
        .field("steeringModeOpenSprite", &M::steeringModeOpenSprite)
        .field("steeringModeLockSprite", &M::steeringModeLockSprite)
        .field("parkingModeLockIcon", &M::parkingModeLockIcon)
        .field("steeringModeLockIcon", &M::steeringModeLockIcon)
        .field("parkingModeBtn", &M::parkingModeBtn)
        .field("steeringModeBtn", &M::steeringModeBtn)
        .field("lvlBtnUnlock", &M::lvlBtnUnlock)
        .field("lvlBtnLock", &M::lvlBtnLock)
        .field("drivingLevelsLockBtns", &M::drivingLevelsLockBtns)
        .field("parkingLevelsLockBtns", &M::parkingLevelsLockBtns)
        .field("steeringLevelsLockBtns", &M::steeringLevelsLockBtns)
        .field("loadingScreens", &M::loadingScreens)
        .field("so", &M::so)
        // settings
        .field("audioPanelBtn", &M::audioPanelBtn)
        .field("qualityPanelBtn", &M::qualityPanelBtn)
        .field("gearPanelBtn", &M::gearPanelBtn)
        .field("selectedSettingsSprite", &M::selectedSettingsSprite)
        .field("unselectedSettingsSprite", &M::unselectedSettingsSprite)
        .field("personalizedAdBtn", &M::personalizedAdBtn)
        .field("buttonControl", &M::buttonControl)
        .field("steeringControl", &M::steeringControl)
        .field("controlsSelectedSprite", &M::controlsSelectedSprite)
        .field("controlsDeselectedSprite", &M::controlsDeselectedSprite)
        .field("autoGearBtn", &M::autoGearBtn)
        .field("manualGearBtn", &M::manualGearBtn)
        .field("selectedBtnSprite", &M::selectedBtnSprite)
        .field("deselectedRedBtnSprite", &M::deselectedRedBtnSprite)
        .field("soundBtn", &M::soundBtn)
        .field("musicBtn", &M::musicBtn)
        .field("sounds", &M::sounds)
        .field("btnOnSprite", &M::btnOnSprite)
        .field("btnOffSprite", &M::btnOffSprite)
        .field("GrahicQualityBtns", &M::GrahicQualityBtns)
        // ads
        .field("activeBannerInt", &M::activeBannerInt)
        .field("rewardOfferText", &M::rewardOfferText)
        // how the level lists are built
        .field("drivingLevelSet", &M::drivingLevelSet)
        .field("parkingLevelSet", &M::parkingLevelSet)
        .field("drivingLevelBtnTemplate", &M::drivingLevelBtnTemplate)
        .field("parkingLevelBtnTemplate", &M::parkingLevelBtnTemplate)
        .field("drivingLevelGrid", &M::drivingLevelGrid)
        .field("parkingLevelGrid", &M::parkingLevelGrid)
        .field("steeringLevelGrid", &M::steeringLevelGrid)
        .field("parkingNoLevels", &M::parkingNoLevels)
        .field("steeringNoLevels", &M::steeringNoLevels);
    // Operations with and without an argument are listed alike. SetSettingPanel takes the number
    // of a tab, for example, while ControlesSetting takes nothing and redraws from the store.
    // Several of them are also called directly by other methods of the controller, as
    // GBtnController is by ManuallySetGraphicQuality, so changing one affects more than the
    // buttons bound to it.
    t.op("AtAwake", &M::AtAwake)
        .op("SetModeNoZero", &M::SetModeNoZero)
        .op("OpenMode", &M::OpenMode)
        .op("SelectMode", &M::SelectMode)
        .op("SetDrivingLevelLockBtns", &M::SetDrivingLevelLockBtns)
        .op("SetParkingLevelLockBtns", &M::SetParkingLevelLockBtns)
        .op("SetSteeringLevelLockBtns", &M::SetSteeringLevelLockBtns)
        .op("LevelUnlocked", &M::LevelUnlocked)
        .op("SelectLevel", &M::SelectLevel)
        .op("StartLevel", &M::StartLevel)
        .op("LoadScene", &M::LoadScene)
        .op("SetLoadingSceneSprite", &M::SetLoadingSceneSprite)
        .op("SetLoadingScreen", &M::SetLoadingScreen)
        .op("LoadingPanel", &M::LoadingPanel)
        .op("SetNotifyPanel", &M::SetNotifyPanel)
        .op("NoInternet", &M::NoInternet)
        .op("OpenLevelGarage", &M::OpenLevelGarage)
        .op("QuitGame", &M::QuitGame)
        // settings
        .op("SetSettingPanel", &M::SetSettingPanel)
        .op("ChangeControlSettings", &M::ChangeControlSettings)
        .op("ControlesSetting", &M::ControlesSetting)
        .op("GearAutoManual", &M::GearAutoManual)
        .op("SetSoundAndMusic", &M::SetSoundAndMusic)
        .op("SoundSetting", &M::SoundSetting)
        .op("MusicSetting", &M::MusicSetting)
        .op("ManuallySetGraphicQuality", &M::ManuallySetGraphicQuality)
        .op("GBtnController", &M::GBtnController)
        .op("PrivacyPolicy", &M::PrivacyPolicy)
        .op("RateUs", &M::RateUs)
        // ads
        .op("SetActiveBannerInt", &M::SetActiveBannerInt)
        .op("RequestInterstitial", &M::RequestInterstitial)
        .op("ShowInterstitial", &M::ShowInterstitial)
        .op("InternetReachable", &M::InternetReachable)
        .op("AdPrivacy", &M::AdPrivacy)
        .op("AdDecisionPanel", &M::AdDecisionPanel)
        .op("ShowAd", &M::ShowAd)
        .op("DeclineAd", &M::DeclineAd)
        .op("ShowRewardedVideo", &M::ShowRewardedVideo)
        .op("ShowAdaptiveBanner", &M::ShowAdaptiveBanner)
        .op("ShowSmartBottomBanner", &M::ShowSmartBottomBanner)
        .op("HideAdaptiveBanner", &M::HideAdaptiveBanner)
        .op("HideSmartBottomBanner", &M::HideSmartBottomBanner);
    // Both calls add to the same builder, so names used there share one space with the names
    // above.
    describeGarage(t);
    describeCustomize(t);
}

// A new menu component has to be added here as well as given a describe function. The vehicledata
// component is not among the types added here.
void registerMenuTypes(TypeRegistry& registry) {
    registry.add<NotificationScript>("NotificationScript");
    registry.add<MainMenuManager>("MainMenuManager");
    registry.add<BtnSpriteScript>("BtnSpriteScript");
    registry.add<CameraRotate>("CameraRotate");
    registry.add<MMCarPrefebs>("MMCarPrefebs");
}

}  // namespace rr
