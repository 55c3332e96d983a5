#pragma once

#include "engine/core/SceneObject.h"

namespace rr {

// The one place the game talks to the ad SDK: a persistent singleton. This
// first cut holds the banner state the splash screen's banner watch hides;
// loading and showing ads come with the ad SDK.
class AdsCallerManager : public Component {
public:
    bool topBannerVisible = false;
    bool bottomBannerVisible = false;

    // The registered instance; when none is, the first one among the loaded
    // scenes is registered and made persistent. Null when there is none.
    static AdsCallerManager* Instance();

    void awake() override;
    virtual void HideTopBanner() { topBannerVisible = false; }
    virtual void HideBottomBanner() { bottomBannerVisible = false; }

    static void describe(TypeBuilder<AdsCallerManager>& t) {
        t.field("topBannerVisible", &AdsCallerManager::topBannerVisible)
            .field("bottomBannerVisible", &AdsCallerManager::bottomBannerVisible);
        t.op("HideTopBanner", &AdsCallerManager::HideTopBanner)
            .op("HideBottomBanner", &AdsCallerManager::HideBottomBanner);
    }
};

}  // namespace rr
