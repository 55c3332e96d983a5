#pragma once

#include "engine/core/AssetKinds.h"
#include "engine/core/SceneObject.h"

namespace rr {

class GameplayManager;
class Image;

// The pause panel, shared by the driving and parking scenes: skip-level
// button and the control-layout and gear choices.
class PausePanelScript : public Component {
public:
    Ref<GameplayManager> gameManager;
    Ref<Component> parkingManager;  // the parking controller (a ParkingPanelHost)
    int32_t sceneNo = 0;            // authored: 1 driving, 2 parking
    Ref<SceneObject> skipLevelBtn;
    Ref<SceneObject> controlsSettings;
    Ref<Image> buttonControl;
    Ref<Image> steeringControl;
    Ref<Image> autoGearBtn;
    Ref<Image> manualGearBtn;
    SpriteHandle controlsSelectedSprite;
    SpriteHandle controlsDeselectedSprite;
    SpriteHandle selectedGearBtnSprite;
    SpriteHandle deselectedGearBtnSprite;

    void start() override;
    void ChangeControlSettings(int a);
    void ControleBtnsSetting();
    void GearAutoManual();

    static void describe(TypeBuilder<PausePanelScript>& t);
};

}  // namespace rr
