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

}  // namespace
}  // namespace rr
