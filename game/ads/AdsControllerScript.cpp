#include "game/ads/AdsControllerScript.h"

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/platform/Device.h"
#include "game/ads/AdsCallerManager.h"

namespace rr {

void AdsControllerScript::RequestInterstitial() {
    logDebug("AdsControllerScript: interstitial requested");
}

void AdsControllerScript::SetActiveBannerInt(int a) {
    bannerState = a;
    if (a != 0 && a != 1) return;
    AdsCallerManager* manager = AdsCallerManager::Instance();
    if (!manager) return;
    if (a == 1) {
        manager->topBannerVisible = true;
        manager->bottomBannerVisible = true;
    } else {
        manager->HideTopBanner();
        manager->HideBottomBanner();
    }
}

void AdsControllerScript::InternetReachable() {
    const Device* device = world().service<Device>();
    internetAvailable = device && device->network().reachable();
}

}  // namespace rr
