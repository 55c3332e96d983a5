#pragma once

// Small components of the menu: a button that cycles its picture, the drag
// that turns the garage car view, the record of a menu car's parts, and the
// red blink of a parking obstacle that was hit.

#include <memory>
#include <vector>

#include "engine/core/AssetKinds.h"
#include "engine/core/SceneObject.h"

namespace rr {

class FollowCamera;
class Material;
class MeshRenderer;

class BtnSpriteScript : public Component {
public:
    int32_t no = 0;
    std::vector<SpriteHandle> sprites;

    void start() override;
    void NextImage();

    static void describe(TypeBuilder<BtnSpriteScript>& t) {
        t.field("no", &BtnSpriteScript::no).field("sprites", &BtnSpriteScript::sprites);
        t.op("NextImage", &BtnSpriteScript::NextImage);
    }

private:
    void show();
};

class MainMenuManager;

// Turns `CarCamObj` about its own vertical axis while the pointer drags
// across `RotatePanel` (whose press and release are bound to Click1 and click2),
// and, while no drag is on and `RotatePanel` is on screen, while the steering
// keys or a stick are held (the input axis "Horizontal"): full deflection turns
// at kHeldTurnRate times `xSpeed` degrees a second, about what a brisk drag
// gives, easing in and out over a tenth of a second so a tap nudges the car
// rather than jerking it.
class CameraRotate : public Component {
public:
    bool clicked = false;
    float xAxis = 0.0f;
    float yAxis = 0.0f;
    Ref<FollowCamera> SmoothFollowCamera;
    Ref<SceneObject> RotatePanel;
    Ref<SceneObject> CarCamObj;
    float xSpeed = 45.0f;
    float yspeed = 5.0f;
    float minHeightLimit = 0.0f;
    float maxheightlimit = 0.0f;
    Ref<MainMenuManager> manager;

    void start() override;
    void lateUpdate() override;
    void Click1() { clicked = true; }
    void click2() { clicked = false; }

    static void describe(TypeBuilder<CameraRotate>& t);

    static constexpr float kHeldTurnRate = 2.0f;  // times xSpeed, degrees a second
    static constexpr float kHeldEaseSeconds = 0.1f;
    static constexpr float kRestRate = 0.5f;  // degrees a second: below it, easing out ends

private:
    float heldRate_ = 0.0f;  // degrees a second the keys or stick turn at now
};

// Names the parts of a menu car model for the scene's use; no behaviour.
class MMCarPrefebs : public Component {
public:
    Ref<SceneObject> chassis;
    Ref<SceneObject> body;
    Ref<SceneObject> wing;
    std::vector<Ref<SceneObject>> wheels;
    std::vector<Ref<SceneObject>> calipers;

    static void describe(TypeBuilder<MMCarPrefebs>& t) {
        t.field("chassis", &MMCarPrefebs::chassis)
            .field("body", &MMCarPrefebs::body)
            .field("wing", &MMCarPrefebs::wing)
            .field("wheels", &MMCarPrefebs::wheels)
            .field("calipers", &MMCarPrefebs::calipers);
    }
};

}  // namespace rr
