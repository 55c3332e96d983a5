// The menu's ad calls: banner states, the interstitial before a level and
// the privacy switch's face. Every call into the ad manager is guarded; with
// no manager it is skipped.

#include "engine/core/World.h"
#include "engine/platform/Device.h"
#include "engine/ui/Image.h"
#include "game/ads/AdBreakScript.h"
#include "game/ads/AdsCallerManager.h"
#include "game/menu/MainMenuManager.h"
#include "game/startup/SavedGame.h"
#include "game/startup/StoreKeys.h"

namespace rr {

void MainMenuManager::SetActiveBannerInt(int state) {
    activeBannerInt = state;
    switch (state) {
        case 0:
            guardedAdCall([](AdsCallerManager& m) {
                m.HideTopBanner();
                m.HideBottomBanner();
            });
            break;
        case 1:
            guardedAdCall([](AdsCallerManager& m) {
                m.ShowTopBanner();
                m.ShowBottomBanner();
            });
            break;
        case 2:
            guardedAdCall([](AdsCallerManager& m) { m.HideTopBanner(); });
            break;
        case 3:
            guardedAdCall([](AdsCallerManager& m) { m.ShowBottomBanner(); });
            break;
        default:
            break;
    }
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
    LoadScene();
}

void MainMenuManager::InternetReachable() {
    const Device* d = device();
    internetAvailable = d && d->network().reachable();
}

void MainMenuManager::AdPrivacy(int comingFrom) {
    (void)comingFrom;  // the banner's return after a privacy change comes with the privacy panel
    if (Image* face = personalizedAdBtn.get())
        face->setSprite(store().getInt(keys::kNpa) != 0 ? btnOffSprite : btnOnSprite);
}

}  // namespace rr
