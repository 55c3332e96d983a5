// The menu's small components: the picture-cycling button and the drag that
// turns the car view.

#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include "engine/ui/Image.h"
#include "engine/ui/UiSystem.h"
#include "game/menu/MenuProps.h"
#include "tests/scenarios/ScenarioFixture.h"

namespace rr {
namespace {

class menuProps : public test::ScenarioFixture {
protected:
    World& world() {
        if (!started_) {
            play(R"([{"do": "loadScene", "scene": "Demo", "now": true}])");
            started_ = true;
        }
        return game().world();
    }
    void frames(int n) { game().runFrames(n); }
    bool started_ = false;
};

TEST_F(menuProps, TheButtonPictureCyclesAndWrapsToTheFirst) {
    SceneObject& o = world().createObject("Cycle");
    Image& image = o.addComponent<Image>();
    BtnSpriteScript& b = o.addComponent<BtnSpriteScript>();
    b.sprites = {SpriteHandle{"ui/star"}, SpriteHandle{"ui/tick"}, SpriteHandle{"ui/cross"}};
    b.no = 2;
    frames(1);
    EXPECT_EQ(image.sprite.path, "ui/cross");  // shown when the scene starts
    b.NextImage();
    EXPECT_EQ(b.no, 0);
    EXPECT_EQ(image.sprite.path, "ui/star");
    // No pictures: nothing happens.
    BtnSpriteScript& empty = world().createObject("Empty").addComponent<BtnSpriteScript>();
    empty.NextImage();
    EXPECT_EQ(empty.no, 0);
}

TEST_F(menuProps, TheCarViewTurnsOnlyWhileDraggedAndWithThePointer) {
    SceneObject& view = world().createObject("CarView");
    CameraRotate& r = world().createObject("Rotate").addComponent<CameraRotate>();
    r.CarCamObj = Ref<SceneObject>(&view);
    frames(1);
    EXPECT_EQ(r.xSpeed, 45.0f);
    r.Click1();
    frames(10);  // held, the pointer still: no turn
    EXPECT_EQ(r.xAxis, 0.0f);
    EXPECT_EQ(view.localRotation(), glm::quat(1, 0, 0, 0));
    UiSystem& ui = game().ui();
    ui.pointerDown(100, 500);
    ui.pointerMove(300, 500);  // a drag to the right turns the view about its vertical axis
    frames(1);
    EXPECT_GT(r.xAxis, 0.0f);
    EXPECT_NEAR(glm::degrees(glm::angle(view.localRotation())), r.xAxis, 1e-3);
    ui.pointerUp(300, 500);
    r.click2();
    const glm::quat turned = view.localRotation();
    ui.pointerDown(100, 500);
    ui.pointerMove(300, 500);
    frames(1);
    EXPECT_EQ(view.localRotation(), turned) << "no turn once the drag is over";
}

TEST_F(menuProps, HeldKeysOrAStickTurnTheCarViewWhileItsPanelIsOnScreen) {
    SceneObject& view = world().createObject("CarView");
    SceneObject& panel = world().createObject("RotatePanel");
    CameraRotate& r = world().createObject("Rotate").addComponent<CameraRotate>();
    r.CarCamObj = Ref<SceneObject>(&view);
    r.RotatePanel = Ref<SceneObject>(&panel);
    frames(1);
    UiSystem& ui = game().ui();
    auto yaw = [&] { return glm::degrees(glm::eulerAngles(view.localRotation()).y); };

    // Right held for half a second: it eases in and then turns at twice xSpeed
    // a second, the same way a drag to the right turns it.
    ui.setHorizontal(1.0f);
    frames(30);
    const float afterHalf = yaw();
    EXPECT_GT(afterHalf, 0.5f * 90.0f - 10.0f);
    EXPECT_LT(afterHalf, 0.5f * 90.0f);
    frames(6);
    EXPECT_NEAR(yaw() - afterHalf, 0.1f * 90.0f, 0.2f) << "up to speed: 90 degrees a second";
    // Let go: it eases out within a few frames and then stands.
    ui.setHorizontal(0.0f);
    frames(40);
    const float rested = yaw();
    frames(10);
    EXPECT_EQ(yaw(), rested);
    // A stick half way to the left turns back at half the speed.
    ui.setHorizontal(-0.5f);
    frames(60);
    EXPECT_NEAR(yaw() - rested, -40.5f, 1.0f) << "45 degrees a second, less the easing in";

    // Panel off (the garage is not open): the keys move menus, not the car.
    panel.setActive(false);
    const glm::quat off = view.localRotation();
    ui.setHorizontal(1.0f);
    frames(20);
    EXPECT_EQ(view.localRotation(), off);
    // While dragged, the pointer alone turns it.
    panel.setActive(true);
    r.Click1();
    frames(20);
    EXPECT_EQ(view.localRotation(), off);
    ui.setHorizontal(0.0f);
}

}  // namespace
}  // namespace rr
