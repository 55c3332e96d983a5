#pragma once

#include "engine/core/SceneObject.h"

namespace rr {

// The ad-break overlay of a scene: a panel shown just before an interstitial
// and one shown around a rewarded ad. Its own object is up while either is.
class AdBreakScript : public Component {
public:
    Ref<SceneObject> adBreak;
    Ref<SceneObject> rewardBreak;

    void SetPanelsReadyToShow();
    void AdBreakPanel();
    void RewardBreakPanel();
    void SetOffAllRewardBreakPanels();

    static void describe(TypeBuilder<AdBreakScript>& t) {
        t.field("adBreak", &AdBreakScript::adBreak)
            .field("rewardBreak", &AdBreakScript::rewardBreak);
        t.op("SetPanelsReadyToShow", &AdBreakScript::SetPanelsReadyToShow)
            .op("AdBreakPanel", &AdBreakScript::AdBreakPanel)
            .op("RewardBreakPanel", &AdBreakScript::RewardBreakPanel)
            .op("SetOffAllRewardBreakPanels", &AdBreakScript::SetOffAllRewardBreakPanels);
    }
};

}  // namespace rr
