// The menu's ad calls: banner states, the interstitial before a level and
// the privacy switch's face. The ad manager is reached through its instance;
// without one every call is skipped.

#include <exception>

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/platform/Device.h"
#include "engine/ui/Image.h"
#include "game/ads/AdsCallerManager.h"
#include "game/menu/MainMenuManager.h"
#include "game/startup/SavedGame.h"
#include "game/startup/StoreKeys.h"

namespace rr {

void MainMenuManager::SetActiveBannerInt(int state) {
    activeBannerInt = state;
    AdsCallerManager* manager = AdsCallerManager::Instance();
    if (!manager) return;
    try {
        switch (state) {
            case 0:
                manager->HideTopBanner();
                manager->HideBottomBanner();
                break;
            case 1:
                manager->ShowTopBanner();
                manager->ShowBottomBanner();
                break;
            case 2:
                manager->HideTopBanner();
                break;
            case 3:
                manager->ShowBottomBanner();
                break;
            default:
                break;
        }
    } catch (const std::exception& e) {
        logWarning("Exception:{}", e.what());
    }
}

void MainMenuManager::RequestInterstitial() {
    logDebug("MainMenuManager: interstitial requested");
}

void MainMenuManager::showAdBreak() {
    // The ad-break overlay is shown here once the ad breaks are wired; until
    // then StartLevel never gets this far (adBreakScript stays empty).
}

void MainMenuManager::ShowInterstitial() {
    world().setTimeScale(1.0f);
    LoadScene();
}

void MainMenuManager::InternetReachable() {
    const Device* d = device();
    internetAvailable = d && d->network().reachable();
}

void MainMenuManager::AdPrivacy(int comingFrom) {
    (void)comingFrom;
    if (Image* face = personalizedAdBtn.get())
        face->setSprite(store().getInt(keys::kNpa) != 0 ? btnOffSprite : btnOnSprite);
}

}  // namespace rr
