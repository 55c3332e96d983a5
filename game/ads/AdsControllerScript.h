#pragma once

#include "engine/core/SceneObject.h"

namespace rr {

// A level scene's ad call site, as far as the driving mode uses it: asks the
// ad manager for an interstitial, shows and hides the banners and keeps the
// network state. Ad breaks and rewarded ads come with the ad call sites.
class AdsControllerScript : public Component {
public:
    bool internetAvailable = false;
    int32_t bannerState = 0;  // the last SetActiveBannerInt argument

    void RequestInterstitial();
    // 1 shows the top and bottom banners, 0 hides them; other values change nothing.
    void SetActiveBannerInt(int a);
    // internetAvailable from the device's current network reachability.
    void InternetReachable();

    static void describe(TypeBuilder<AdsControllerScript>& t) {
        t.field("internetAvailable", &AdsControllerScript::internetAvailable)
            .field("bannerState", &AdsControllerScript::bannerState);
        t.op("RequestInterstitial", &AdsControllerScript::RequestInterstitial)
            .op("SetActiveBannerInt", &AdsControllerScript::SetActiveBannerInt)
            .op("InternetReachable", &AdsControllerScript::InternetReachable);
    }
};

}  // namespace rr
