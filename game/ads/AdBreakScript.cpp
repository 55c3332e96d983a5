/*
 * Switches two panels so that at most one is up: both openers first call SetPanelsReadyToShow(),
 * which hides the pair and turns on the component's own object.
 */
#include "game/ads/AdBreakScript.h"

namespace rr {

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
