// The menu's ad calls: banner states and their upkeep, the interstitial
// before a level, the offer of a rewarded ad (500 coins or the next level)
// and the privacy switch's face. Every call into the ad manager is guarded;
// with no manager it is skipped.

#include "engine/core/World.h"
#include "engine/platform/Device.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "game/ads/AdBreakScript.h"
#include "game/ads/AdsCallerManager.h"
#include "game/menu/MainMenuManager.h"
#include "game/startup/SavedGame.h"
#include "game/startup/StoreKeys.h"

namespace rr {

// States 2 and 3 each touch one banner and leave the other as it was: 3 after 0 shows the bottom
// banner alone, 3 after 1 leaves both up. Any other number is stored but makes no banner call.
void MainMenuManager::SetActiveBannerInt(int state) {
    activeBannerInt = state;
    switch (state) {
        case 0:
            HideAdaptiveBanner();
            HideSmartBottomBanner();
            break;
        case 1:
            ShowAdaptiveBanner();
            ShowSmartBottomBanner();
            break;
        case 2:
            HideAdaptiveBanner();
            break;
        case 3:
            ShowSmartBottomBanner();
            break;
        default:
            break;
    }
}

// Works only towards hidden: states 1 and 3 have no branch, so nothing is shown again from here.
// ShowSmartBottomBanner called directly does not change activeBannerInt, so in state 0 its banner
// is hidden again.
void MainMenuManager::bannerUpkeep() {
    if (activeBannerInt == 0) {
        HideAdaptiveBanner();
        HideSmartBottomBanner();
    } else if (activeBannerInt == 2) {
        HideAdaptiveBanner();
    }
}

// The first argument picks the banner (true adaptive, false smart bottom), the second shows or
// hides it.
void MainMenuManager::ShowAdaptiveBanner() {
    guardedBannerCall(true, true);
}
void MainMenuManager::ShowSmartBottomBanner() {
    guardedBannerCall(false, true);
}
void MainMenuManager::HideAdaptiveBanner() {
    guardedBannerCall(true, false);
}
void MainMenuManager::HideSmartBottomBanner() {
    guardedBannerCall(false, false);
}

void MainMenuManager::RequestInterstitial() {
    guardedAdCall([](AdsCallerManager& m) { m.RequestInterstitial(); });
}

void MainMenuManager::showAdBreak() {
    world().setTimeScale(1.0f);
    if (AdBreakScript* b = adBreakScript.get()) b->AdBreakPanel();
}

void MainMenuManager::ShowInterstitial() {
    world().setTimeScale(1.0f);
    if (AdBreakScript* b = adBreakScript.get()) b->SetOffAllRewardBreakPanels();
    guardedAdCall([](AdsCallerManager& m) { m.ShowInterstitial(); });
    // Outside the guarded call, so the level loads with no ad manager too.
    LoadScene();
}

void MainMenuManager::InternetReachable() {
    const Device* d = device();
    // No device counts as no internet.
    internetAvailable = d && d->network().reachable();
}

void MainMenuManager::AdDecisionPanel(int kind) {
    // Asked afresh for each offer, because internetAvailable is only as recent as the last call.
    InternetReachable();
    AdBreakScript* b = adBreakScript.get();
    if (!internetAvailable) {
        if (b) b->SetOffAllRewardBreakPanels();
        NoInternet();
        return;
    }
    // pollReward reads this number later to decide what to pay, so it has to outlast the panel.
    store().setInt(keys::kMMRewardPP, kind);
    if (Text* t = rewardOfferText.get()) t->text = rewardOffer(kind);
    if (b) b->RewardBreakPanel();
}

std::string MainMenuManager::rewardOffer(int kind) const {
    if (kind != 2) return kCoinsOfferText;
    int lockLevel = 0;
    switch (store().getInt(keys::kMode)) {
        case 1:
            lockLevel = store().getInt(keys::kDrivingLockLevels);
            break;
        case 2:
            lockLevel = store().getInt(keys::kParkingLockLevels);
            break;
        case 3:
            lockLevel = store().getInt(keys::kSteeringLockLevels);
            break;
        default:
            // Without a known mode there is no lock level to read, so the text names no number.
            return "Watch an ad to unlock the next level";
    }
    // A stored lock level of 4 offers level 5. The sum is widened to 64 bits so that even the
    // largest stored int cannot overflow.
    return "Watch an ad to unlock level " + std::to_string(int64_t{lockLevel} + 1);
}

// Leaves kMMRewardPP set, unlike DeclineAd: the payout still needs it once the ad has been
// watched.
void MainMenuManager::ShowAd() {
    ShowRewardedVideo();
    if (AdBreakScript* b = adBreakScript.get()) b->SetOffAllRewardBreakPanels();
}

void MainMenuManager::DeclineAd() {
    store().setInt(keys::kMMRewardPP, 0);
    if (AdBreakScript* b = adBreakScript.get()) b->SetOffAllRewardBreakPanels();
}

void MainMenuManager::ShowRewardedVideo() {
    guardedAdCall([](AdsCallerManager& m) { m.RewardedAdShowMultiple(); });
}

void MainMenuManager::AdPrivacy(int comingFrom) {
    if (Image* face = personalizedAdBtn.get())
        face->setSprite(store().getInt(keys::kNpa) != 0 ? btnOffSprite : btnOnSprite);
    // The call is delayed and goes straight to the banner, so activeBannerInt keeps its value.
    if (comingFrom == 1) invoke(&MainMenuManager::ShowSmartBottomBanner, kPrivacyBannerSeconds);
}

}  // namespace rr
