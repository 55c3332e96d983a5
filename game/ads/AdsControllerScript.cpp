/*
 * Runs a level's ad breaks, rewarded offers and banners, and hands what follows an ad back to the
 * level through its AdLevelHost. An ad break keeps the follow-up action in adBreakNo, waits, shows
 * the interstitial and then carries the action out. A rewarded offer keeps the prize in rewardNo;
 * its outcome arrives later through the kRewardWatch key, which update polls and clears. Both
 * paths check the network first and fall back to a message when it is unreachable.
 */
#include "game/ads/AdsControllerScript.h"

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/platform/Device.h"
#include "engine/platform/Store.h"
#include "game/ads/AdBreakScript.h"
#include "game/ads/AdLevelHost.h"
#include "game/ads/AdsCallerManager.h"
#include "game/startup/SavedGame.h"
#include "game/startup/StoreKeys.h"

namespace rr {

void AdsControllerScript::describe(TypeBuilder<AdsControllerScript>& t) {
    using A = AdsControllerScript;
    t.field("sceneNo", &A::sceneNo)
        .field("gameManager", &A::gameManager)
        .field("parkingManager", &A::parkingManager)
        .field("adBreakScript", &A::adBreakScript)
        .field("adBreakNo", &A::adBreakNo)
        .field("activeBannerInt", &A::activeBannerInt)
        .field("rewardNo", &A::rewardNo)
        .field("internetAvailable", &A::internetAvailable);
    t.op("SetActiveBannerInt", &A::SetActiveBannerInt)
        .op("AdBreakPanel", &A::AdBreakPanel)
        .op("ShowInterstitial", &A::ShowInterstitial)
        .op("CompleteTheRemainingFunction", &A::CompleteTheRemainingFunction)
        .op("RequestInterstitial", &A::RequestInterstitial)
        .op("RewardedAdPanel", &A::RewardedAdPanel)
        .op("ShowRewardedVideo", &A::ShowRewardedVideo)
        .op("NoInternet", &A::NoInternet)
        .op("InternetReachable", &A::InternetReachable)
        .op("ShowAdaptiveBanner", &A::ShowAdaptiveBanner)
        .op("ShowSmartBottomBanner", &A::ShowSmartBottomBanner)
        .op("HideAdaptiveBanner", &A::HideAdaptiveBanner)
        .op("HideSmartBottomBanner", &A::HideSmartBottomBanner);
}

// Null unless sceneNo is 1 or 2, so callers test the result before using it.
AdLevelHost* AdsControllerScript::host() const {
    if (sceneNo == 1) return adHostOf(gameManager);
    if (sceneNo == 2) return adHostOf(parkingManager);
    return nullptr;
}

void AdsControllerScript::awake() {
    // Before any start, so the level controller's loading screen, which
    // shows the banners from its own start, is not undone here.
    SetActiveBannerInt(0);
}

// Exactly one manager reference settles the scene. With both or neither set, sceneNo keeps the
// value it had.
void AdsControllerScript::start() {
    const bool driving = gameManager.get() != nullptr;
    const bool parking = parkingManager.get() != nullptr;
    if (driving && !parking)
        sceneNo = 1;
    else if (!driving && parking)
        sceneNo = 2;
}

void AdsControllerScript::update() {
    // Only frames 0, 5, 10 and so on do the work below.
    if (time().frameCount % 5 != 0) return;
    // Banner upkeep: hides again a banner that came up while the state says hidden.
    if (activeBannerInt == 0) {
        HideAdaptiveBanner();
        HideSmartBottomBanner();
    }
    // Reward polling.
    Store& store = savedGame(*this);
    // 2 drops the pending reward with a message, 1 pays it out. The key is cleared before acting,
    // so one result is not handled again at the next poll.
    const int watch = store.getInt(keys::kRewardWatch);
    if (watch == 2) {
        store.setInt(keys::kRewardWatch, 0);
        rewardNo = 0;
        NoInternet();
    } else if (watch == 1) {
        store.setInt(keys::kRewardWatch, 0);
        if (AdLevelHost* h = host()) {
            if (rewardNo == 2)
                h->adNext(2);
            else if (rewardNo == 1)
                h->adGiveHundredExtraCoins();
        }
        rewardNo = 0;
    }
}

// Values other than 0 and 1 are stored but move no banner, and the upkeep in update, which tests
// for 0, then leaves the banners alone.
void AdsControllerScript::SetActiveBannerInt(int a) {
    activeBannerInt = a;
    if (a == 1) {
        ShowAdaptiveBanner();
        ShowSmartBottomBanner();
    } else if (a == 0) {
        HideAdaptiveBanner();
        HideSmartBottomBanner();
    }
}

void AdsControllerScript::hideBreakPanels() {
    if (AdBreakScript* b = adBreakScript.get()) b->SetOffAllRewardBreakPanels();
}

// With a = 2 and a network, the panel opens now, the interstitial is tried after 1 s, adRestart
// follows directly, and a new interstitial is requested 5 s later. Without a network the message
// and adRestart come at once.
void AdsControllerScript::AdBreakPanel(int a) {
    adBreakNo = a;
    InternetReachable();
    if (internetAvailable) {
        world().setTimeScale(1.0f);
        if (AdBreakScript* b = adBreakScript.get()) b->AdBreakPanel();
        invoke(&AdsControllerScript::ShowInterstitial, kBreakSeconds);
    } else {
        hideBreakPanels();
        NoInternet();
        CompleteTheRemainingFunction();
    }
}

void AdsControllerScript::ShowInterstitial() {
    world().setTimeScale(1.0f);
    hideBreakPanels();
    // The result is ignored and exceptions stop in the guard, so the follow-up action runs whether
    // or not an ad appeared.
    guardedAdCall([](AdsCallerManager& m) { m.ShowInterstitial(); });
    CompleteTheRemainingFunction();
    invoke(&AdsControllerScript::RequestInterstitial, kReloadSeconds);
}

void AdsControllerScript::CompleteTheRemainingFunction() {
    AdLevelHost* h = host();
    if (!h) return;
    switch (adBreakNo) {
        case 3:
            h->adNext(1);
            break;
        case 2:
            h->adRestart();
            break;
        case 1:
            h->adGoToMainMenu();
            break;
        default:
            break;
    }
}

void AdsControllerScript::RequestInterstitial() {
    // Guarded like every other wrapper: a throwing SDK must not stop a level's start.
    guardedAdCall([](AdsCallerManager& m) { m.RequestInterstitial(); });
}

void AdsControllerScript::RewardedAdPanel(int a) {
    InternetReachable();
    if (internetAvailable) {
        // Set before the wait because update picks the payout by it once the result arrives.
        rewardNo = a;
        if (AdBreakScript* b = adBreakScript.get()) b->RewardBreakPanel();
        // Real time: the offer is made from the pause panel too, where game
        // time stands still and a scaled wait would never end.
        startSequence(ShowRewardedVideoSoon());
    } else {
        hideBreakPanels();
        NoInternet();
    }
}

Sequence AdsControllerScript::ShowRewardedVideoSoon() {
    co_await waitSecondsRealtime(kBreakSeconds);
    ShowRewardedVideo();
}

void AdsControllerScript::ShowRewardedVideo() {
    guardedAdCall([](AdsCallerManager& m) { m.RewardedAdShowMultiple(); });
    hideBreakPanels();
}

void AdsControllerScript::NoInternet() {
    if (AdLevelHost* h = host()) h->adNotify("No Internet");
}

void AdsControllerScript::InternetReachable() {
    // A world without a Device service counts as offline. The answer is a snapshot, so callers
    // refresh it just before reading internetAvailable.
    const Device* device = world().service<Device>();
    internetAvailable = device && device->network().reachable();
}

void AdsControllerScript::ShowAdaptiveBanner() {
    // The first argument picks the top banner, the second shows it; the smart banner is the bottom
    // one.
    guardedBannerCall(true, true);
}
void AdsControllerScript::ShowSmartBottomBanner() {
    guardedBannerCall(false, true);
}
void AdsControllerScript::HideAdaptiveBanner() {
    guardedBannerCall(true, false);
}
void AdsControllerScript::HideSmartBottomBanner() {
    guardedBannerCall(false, false);
}

}  // namespace rr
