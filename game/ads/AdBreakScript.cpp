#include "game/ads/AdBreakScript.h"

namespace rr {

namespace {
void setActive(const Ref<SceneObject>& o, bool on) {
    if (SceneObject* p = o.get()) p->setActive(on);
}
}  // namespace

void AdBreakScript::SetPanelsReadyToShow() {
    setActive(adBreak, false);
    setActive(rewardBreak, false);
    object().setActive(true);
}

void AdBreakScript::AdBreakPanel() {
    SetPanelsReadyToShow();
    setActive(adBreak, true);
}

void AdBreakScript::RewardBreakPanel() {
    SetPanelsReadyToShow();
    setActive(rewardBreak, true);
}

void AdBreakScript::SetOffAllRewardBreakPanels() {
    setActive(adBreak, false);
    setActive(rewardBreak, false);
    object().setActive(false);
}

}  // namespace rr
