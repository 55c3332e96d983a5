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

    void awake() override;

    void Next(int a);
    void Restart();
    void GoToMainMenu();
    void RatedUs(int a);
    void Resume();
    void GiveHundredExtraCoins();

    static void describe(TypeBuilder<LevelPanels>& t);

private:
    void forward(const char* op, std::optional<int32_t> arg = {});
};

}  // namespace rr
