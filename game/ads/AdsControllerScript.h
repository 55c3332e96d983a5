#pragma once

#include "engine/core/SceneObject.h"

namespace rr {

class AdBreakScript;
class AdLevelHost;

// A level scene's ad call site ("GameScene", "ParkingScene"): the banner
// state, the ad break before an interstitial and the action after it, the
// rewarded ad for 100 coins or a level skip with its reward polling, and the
// "No Internet" message. Every call into the ad manager is guarded: what it
// throws is logged as "Exception:" + its text and never stops the level.
class AdsControllerScript : public Component {
public:
    int32_t sceneNo = 0;  // 1 driving, 2 parking, 0 not determined
    Ref<Component> gameManager;
    Ref<Component> parkingManager;
    Ref<AdBreakScript> adBreakScript;
    int32_t adBreakNo = 0;  // after the interstitial: 1 menu, 2 restart, 3 next
    int32_t activeBannerInt = 0;
    int32_t rewardNo = 0;  // pending reward: 1 100 coins, 2 skip the level
    bool internetAvailable = false;

    static constexpr float kBreakSeconds = 1.0f;
    static constexpr float kReloadSeconds = 5.0f;

    void awake() override;
    void start() override;
    void update() override;

    void SetActiveBannerInt(int a);
    void AdBreakPanel(int a);
    void ShowInterstitial();
    void CompleteTheRemainingFunction();
    void RequestInterstitial();
    void RewardedAdPanel(int a);
    void ShowRewardedVideo();
    void NoInternet();
    void InternetReachable();
    void ShowAdaptiveBanner();
    void ShowSmartBottomBanner();
    void HideAdaptiveBanner();
    void HideSmartBottomBanner();

    static void describe(TypeBuilder<AdsControllerScript>& t);

private:
    AdLevelHost* host() const;
    void hideBreakPanels();
};

}  // namespace rr
