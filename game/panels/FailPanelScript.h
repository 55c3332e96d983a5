#pragma once

#include "engine/core/SceneObject.h"

namespace rr {

class GameplayManager;
class Text;

// The level failed panel, shared by the driving and parking scenes (only the
// parking controller opens it).
class FailPanelScript : public Component {
public:
    Ref<GameplayManager> gameManager;
    Ref<Component> parkingManager;  // the parking controller (a ParkingPanelHost)
    Ref<SceneObject> skipLvlBtn;
    Ref<SceneObject> msgBox;
    Ref<Text> totalCoins;

    void start() override;
    void MsgBox();
    void UpdateCoins();

    static void describe(TypeBuilder<FailPanelScript>& t);
};

}  // namespace rr
