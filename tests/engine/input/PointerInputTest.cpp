// Mouse and touch into the UI's one pointer.

#include <gtest/gtest.h>

#include "engine/ui/ControlButton.h"
#include "tests/engine/input/InputTestSupport.h"

namespace rr::test {
namespace {

// Sets up one Ok button on a canvas, with a probe whose ping count tells how many taps got
// through. The tests feed SDL events and compare pings with the pointer state.
class PointerInput : public InputTest {
protected:
    PointerInput() {
        root_ = &makeCanvas();
        probe_ = &probe();
        ok_ = &button(*root_, "Ok", {0, 0}, {200, 100}, *probe_);
        world.frame();
    }
    // Cuts the button's centre to whole pixels, since mouse events carry integer coordinates.
    glm::ivec2 okPixel() {
        const glm::vec2 p = screenCentreOf(ok_->object());
        return {static_cast<int>(p.x), static_cast<int>(p.y)};
    }
    SceneObject* root_ = nullptr;
    UiProbe* probe_ = nullptr;
    Button* ok_ = nullptr;
};

TEST_F(PointerInput, TheLeftMouseButtonTapsAndDragsThroughThePointer) {
    const glm::ivec2 at = okPixel();
    frameWith(mouseButton(true, at.x, at.y));
    EXPECT_TRUE(ui.pointerIsDown());
    EXPECT_TRUE(ok_->pressed());
    // The motion is sent on its own so the axis can be read before endFrame(): 54 px at 10 px a
    // unit gives 5.4.
    send(mouseMotion(at.x + 54, at.y));
    EXPECT_NEAR(ui.axis("Mouse X"), 5.4f, 1e-4f) << "10 px an axis unit on a 1080 px screen";
    endFrame();
    frameWith(mouseButton(false, at.x, at.y));
    EXPECT_EQ(probe_->pings, 1);

    // Other buttons are not the pointer.
    frameWith(mouseButton(true, at.x, at.y, SDL_BUTTON_RIGHT),
              mouseButton(false, at.x, at.y, SDL_BUTTON_RIGHT));
    // Still the one ping of the left tap, so the right press and release added none.
    EXPECT_EQ(probe_->pings, 1);
    EXPECT_FALSE(ui.pointerIsDown());
}

TEST_F(PointerInput, AFingerTapsOnceThoughSDLAlsoSendsItAsTheMouse) {
    // Set before okPixel(), so that the pixel and the finger fractions below refer to the same
    // screen.
    ui.setScreenSize(1280, 720);
    const glm::ivec2 at = okPixel();
    const float nx = static_cast<float>(at.x) / 1280.0f;
    const float ny = static_cast<float>(at.y) / 720.0f;
    // SDL sends its mouse copy of a touch ahead of the finger event.
    send(mouseMotion(at.x, at.y, SDL_TOUCH_MOUSEID));
    send(mouseButton(true, at.x, at.y, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID));
    EXPECT_FALSE(ui.pointerIsDown()) << "the mouse copy is not the pointer";
    send(finger(SDL_FINGERDOWN, nx, ny));
    EXPECT_TRUE(ui.pointerIsDown());
    EXPECT_NEAR(ui.pointerPosition().x, static_cast<float>(at.x), 0.5f) << "scaled to the screen";
    EXPECT_NEAR(ui.pointerPosition().y, static_cast<float>(at.y), 0.5f);
    endFrame();
    // The copy's release also comes first and must not lift the pointer the finger still holds.
    send(mouseButton(false, at.x, at.y, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID));
    EXPECT_TRUE(ui.pointerIsDown());
    send(finger(SDL_FINGERUP, nx, ny));
    EXPECT_FALSE(ui.pointerIsDown());
    EXPECT_EQ(probe_->pings, 1);
}

TEST_F(PointerInput, ASecondFingerIsIgnoredUntilTheFirstLifts) {
    auto& gas = box(*root_, "Gas", {-600, -300}, {200, 200}).addComponent<ControlButton>();
    gas.setRole("gas");
    const glm::vec2 gasAt = screenCentreOf(gas.object());
    const glm::ivec2 ok = okPixel();
    // Finger positions are fractions of the screen, here the fixture's 1920 by 1080.
    const float gx = gasAt.x / 1920.0f, gy = gasAt.y / 1080.0f;
    const float ox = ok.x / 1920.0f, oy = ok.y / 1080.0f;

    frameWith(finger(SDL_FINGERDOWN, gx, gy, 1));
    // Finger 2 goes down, moves and lifts over Ok within one frame while finger 1 still holds the
    // pedal.
    frameWith(finger(SDL_FINGERDOWN, ox, oy, 2), finger(SDL_FINGERMOTION, ox + 0.01f, oy, 2),
              finger(SDL_FINGERUP, ox, oy, 2));
    EXPECT_TRUE(gas.pressed()) << "the first finger keeps the pedal";
    EXPECT_EQ(probe_->pings, 0);
    frameWith(finger(SDL_FINGERUP, gx, gy, 1));
    EXPECT_FALSE(gas.pressed());

    // Now the other finger may tap; the mouse waits while a finger is down.
    frameWith(finger(SDL_FINGERDOWN, ox, oy, 2), mouseButton(true, 5, 5), mouseButton(false, 5, 5),
              finger(SDL_FINGERUP, ox, oy, 2));
    // Had the mouse press at (5, 5) taken over the pointer between finger 2's down and up, the tap
    // on Ok would have been lost.
    EXPECT_EQ(probe_->pings, 1);
}

}  // namespace
}  // namespace rr::test
