// The on-screen driving controls: buttons pressed while the pointer holds
// them, and the steering wheel turned by dragging around its centre.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/ui/ControlButton.h"
#include "engine/ui/SteeringWheel.h"
#include "tests/engine/ui/UiTestSupport.h"

namespace rr::test {
namespace {

TEST_F(UiTest, AControlButtonIsPressedFromDownToUp) {
    SceneObject& root = makeCanvas();
    SceneObject& panel = world.createObject("Panel", &root);
    SceneObject& gasObject = box(panel, "Gas", {400, -300}, {200, 200});
    auto& gas = gasObject.addComponent<ControlButton>();
    gas.setRole("gas");

    ui.pointerDown(screenCentreOf(gasObject));
    EXPECT_TRUE(gas.pressed());
    EXPECT_EQ(gas.value(), 1.0f);
    ui.pointerMove({5, 5});
    EXPECT_TRUE(gas.pressed()) << "a finger sliding off the pedal keeps it down";
    ui.pointerUp({5, 5});
    EXPECT_FALSE(gas.pressed());
    EXPECT_EQ(gas.value(), 0.0f);

    // Hidden while held, it lets go.
    ui.pointerDown(screenCentreOf(gasObject));
    panel.setActive(false);
    EXPECT_FALSE(gas.pressed());
    panel.setActive(true);
    ui.pointerUp(screenCentreOf(gasObject));

    // Under a group that is not interactable it does not press.
    panel.addComponent<CanvasGroup>().interactable = false;
    ui.pointerDown(screenCentreOf(gasObject));
    EXPECT_FALSE(gas.pressed());
    ui.pointerUp(screenCentreOf(gasObject));

    // Code holds it without the pointer.
    gas.hold();
    EXPECT_TRUE(gas.pressed());
    gas.releaseHold();
    EXPECT_FALSE(gas.pressed());

    EXPECT_THROW(gas.setRole("gass"), FieldError);
    EXPECT_EQ(gas.role(), "gas");
}

TEST_F(UiTest, ACopiedControlIsNotHeld) {
    SceneObject& root = makeCanvas();
    auto& brake = box(root, "Brake", {0, 0}, {100, 100}).addComponent<ControlButton>();
    SceneObject& copy = world.instantiate(brake.object(), &root);
    EXPECT_FALSE(copy.getComponent<ControlButton>()->pressed());
    EXPECT_EQ(copy.getComponent<ControlButton>()->value(), 0.0f);

    brake.hold(1.0f);
    SceneObject& heldCopy = world.instantiate(brake.object(), &root);
    EXPECT_TRUE(heldCopy.getComponent<ControlButton>()->pressed());
}

class uiSteeringWheel : public UiTest {
protected:
    void SetUp() override {
        SceneObject& root = makeCanvas();
        SceneObject& o = box(root, "Wheel", {0, 0}, {400, 400});
        wheel_ = &o.addComponent<SteeringWheel>();
        wheel_->maxAngle = 180.0f;
        wheel_->returnSpeed = 360.0f;
        world.frame();  // started
    }
    // A point on a circle around the wheel's centre, degrees counter-clockwise
    // from the right.
    glm::vec2 around(float degrees, float radius = 150.0f) {
        const float r = glm::radians(degrees);
        return screenAt(glm::vec2(960, 540) + radius * glm::vec2(std::cos(r), std::sin(r)));
    }
    // Drags along the circle, a frame per step, as a finger would.
    void dragAround(float from, float to, int steps = 12) {
        for (int i = 1; i <= steps; ++i) {
            ui.pointerMove(around(from + (to - from) * static_cast<float>(i) / steps));
            world.frame();
        }
    }
    float zRotation() const {
        const glm::vec3 x = wheel_->object().localRotation() * glm::vec3(1, 0, 0);
        return glm::degrees(std::atan2(x.y, x.x));
    }

    SteeringWheel* wheel_ = nullptr;
};

TEST_F(uiSteeringWheel, DraggingAroundTheCentreTurnsIt) {
    ui.pointerDown(around(90));  // the top
    EXPECT_TRUE(wheel_->pressed());
    EXPECT_EQ(wheel_->value(), 0.0f);

    dragAround(90, 0);  // a quarter clockwise: right
    EXPECT_NEAR(wheel_->angle, 90.0f, 0.01f);
    EXPECT_NEAR(wheel_->value(), 0.5f, 1e-4f);
    EXPECT_NEAR(zRotation(), -90.0f, 0.01f) << "the picture turns clockwise with it";

    dragAround(0, -180);  // past full lock: it stops there
    EXPECT_NEAR(wheel_->value(), 1.0f, 1e-4f);
    dragAround(-180, -90);  // back a quarter from wherever the finger is
    EXPECT_NEAR(wheel_->angle, 90.0f, 0.01f);

    dragAround(-90, 90, 24);  // half a turn counter-clockwise
    EXPECT_NEAR(wheel_->value(), -0.5f, 1e-4f);
    EXPECT_NEAR(zRotation(), 90.0f, 0.01f);
}

TEST_F(uiSteeringWheel, ThePointerNearTheCentreDoesNotJerkIt) {
    ui.pointerDown(screenAt({960, 540}));  // on the hub
    ui.pointerMove(screenAt({963, 541}));
    ui.pointerMove(around(0));
    EXPECT_EQ(wheel_->angle, 0.0f);
    dragAround(0, -45);
    EXPECT_NEAR(wheel_->angle, 45.0f, 0.01f);
}

TEST_F(uiSteeringWheel, LetGoItTurnsBackToTheCentre) {
    ui.pointerDown(around(90));
    dragAround(90, 0);
    ui.pointerUp(around(0));
    EXPECT_FALSE(wheel_->pressed());
    EXPECT_NEAR(wheel_->value(), 0.5f, 1e-4f) << "it starts back from where it was let go";

    world.frames(6);  // 0.1 s at 360 degrees a second
    EXPECT_NEAR(wheel_->angle, 54.0f, 0.01f);
    EXPECT_NEAR(wheel_->value(), 0.3f, 1e-4f);
    world.setTimeScale(0.0f);  // the return runs in real time
    world.frames(30);
    EXPECT_EQ(wheel_->angle, 0.0f);
    EXPECT_EQ(wheel_->value(), 0.0f);
    EXPECT_NEAR(zRotation(), 0.0f, 1e-4f);
}

TEST_F(uiSteeringWheel, HeldByCodeItShowsTheHeldValue) {
    wheel_->hold(-0.5f);
    world.frame();
    EXPECT_TRUE(wheel_->pressed());
    EXPECT_NEAR(wheel_->angle, -90.0f, 0.01f);
    wheel_->releaseHold();
    world.frames(30);
    EXPECT_EQ(wheel_->value(), 0.0f);
}

TEST_F(uiSteeringWheel, SwitchedOffItLetsGoAndCentres) {
    ui.pointerDown(around(90));
    dragAround(90, 45);
    wheel_->setEnabled(false);
    EXPECT_FALSE(wheel_->pressed());
    EXPECT_EQ(wheel_->value(), 0.0f);
}

}  // namespace
}  // namespace rr::test
