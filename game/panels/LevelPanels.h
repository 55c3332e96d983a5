#pragma once

#include <optional>

#include "engine/core/SceneObject.h"

namespace rr {

// The top of the panels both level scenes share (pause, complete, fail,
// rating, notification, loading), built from one prefab. The scene names
// its level controller in `controller`; the panels' buttons call the exits
// here, which go on to that controller's operation of the same name, so the
// prefab needs no path into either scene. When it wakes it also hands the
// controller to the result and pause panels that were left without one.
class LevelPanels : public Component {
public:
    Ref<Component> controller;  // the scene's GameplayManager or ParkingManager
    // The scene's ad call site (AdsControllerScript): the ways out of a level
    // go through its ad break, a skip and the extra coins through its
    // rewarded ad. Without one the ways out act at once and nothing is offered.
    Ref<Component> ads;

    void awake() override;

    void Next(int a);
    void Restart();
    void GoToMainMenu();
    void RatedUs(int a);
    void Resume();
    void GiveHundredExtraCoins();
    // 1 menu, 2 restart, 3 next, after an ad break.
    void AdBreakPanel(int a);
    // 1 100 extra coins, 2 skip the level, for a watched rewarded ad.
    void RewardedAdPanel(int a);

    static void describe(TypeBuilder<LevelPanels>& t);

private:
    void forward(const char* op, std::optional<int32_t> arg = {});
    bool toAds(const char* op, int32_t arg);
};

}  // namespace rr
