// Canvas scaling and rect layout: where elements land in canvas units and in
// screen pixels at several screen sizes.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "tests/engine/ui/UiTestSupport.h"

namespace rr::test {
namespace {

// Compares computed rectangles with figures worked out by hand, allowing a small tolerance for
// rounding. The screen size and the match setting give the canvas its scale factor and its size in
// reference units; RectTransform then places elements in those units, and screenRect() converts
// them to pixels. Canvas rectangles measure y upwards from the bottom, screen rectangles downwards
// from the top, so the same corner has different y values in the two.
void expectRect(const UiRect& r, glm::vec2 min, glm::vec2 max, float tolerance = 0.01f) {
    EXPECT_NEAR(r.min.x, min.x, tolerance);
    EXPECT_NEAR(r.min.y, min.y, tolerance);
    EXPECT_NEAR(r.max.x, max.x, tolerance);
    EXPECT_NEAR(r.max.y, max.y, tolerance);
}

struct ScaleCase {
    glm::ivec2 screen;
    // 0 uses the width ratio alone, 1 the height ratio alone, and values between blend the two.
    float match;
    float scale;
    glm::vec2 size;  // canvas size in reference units
};

class uiCanvasScale : public UiTest, public ::testing::WithParamInterface<ScaleCase> {};

TEST_P(uiCanvasScale, BlendsWidthAndHeightRatios) {
    const ScaleCase& c = GetParam();
    makeCanvas();
    canvas().matchWidthOrHeight = c.match;
    // The size is set after the canvas exists, so the canvas has to follow a later change of
    // screen.
    ui.setScreenSize(c.screen.x, c.screen.y);
    EXPECT_NEAR(canvas().scaleFactor(), c.scale, 1e-4f);
    // The canvas size is the screen size divided by the scale. For 2400x1080 at match 0.5 the
    // ratios are 1.25 and 1, the scale is about 1.118, and 2400 / 1.118 gives about 2146.6.
    EXPECT_NEAR(canvas().size().x, c.size.x, 0.05f);
    EXPECT_NEAR(canvas().size().y, c.size.y, 0.05f);
}

INSTANTIATE_TEST_SUITE_P(
    Table, uiCanvasScale,
    ::testing::Values(ScaleCase{{1920, 1080}, 1.0f, 1.0f, {1920, 1080}},
                      ScaleCase{{1280, 720}, 1.0f, 2.0f / 3.0f, {1920, 1080}},
                      ScaleCase{{3840, 2160}, 1.0f, 2.0f, {1920, 1080}},
                      // a wide phone matched on height gains width...
                      ScaleCase{{2400, 1080}, 1.0f, 1.0f, {2400, 1080}},
                      // ...matched on width it loses height
                      ScaleCase{{2400, 1080}, 0.0f, 1.25f, {1920, 864}},
                      // halfway is the geometric mean of the two ratios
                      ScaleCase{{2400, 1080}, 0.5f, std::sqrt(1.25f), {2146.63f, 966.0f}}));

TEST_F(UiTest, WithoutAUiSystemTheCanvasIsTheReferenceSize) {
    world.removeSystem(&ui);
    makeCanvas();
    EXPECT_EQ(canvas().scaleFactor(), 1.0f);
    EXPECT_EQ(canvas().size(), glm::vec2(1920, 1080));
    // Puts the system back, so that the fixture ends with the world as the test found it.
    world.addSystem(&ui);
}

TEST_F(UiTest, ScreenSizeMustBePositive) {
    EXPECT_THROW(ui.setScreenSize(0, 1080), std::invalid_argument);
    EXPECT_THROW(ui.setScreenSize(1920, -1), std::invalid_argument);
    // A rejected size changes nothing: the size from before the two calls is still in force.
    EXPECT_EQ(ui.screenSize(), glm::ivec2(1920, 1080));
}

struct LayoutCase {
    glm::ivec2 screen;
    float width;  // canvas width in reference units
    UiRect cornerScreen;
};

class uiLayout : public UiTest, public ::testing::WithParamInterface<LayoutCase> {};

// A corner button, a panel stretched with margins, a plain object inside it
// and an element in that: anchors follow the canvas edges at every size.
TEST_P(uiLayout, AnchorsFollowTheCanvasEdges) {
    const LayoutCase& c = GetParam();
    ui.setScreenSize(c.screen.x, c.screen.y);
    SceneObject& root = makeCanvas();
    SceneObject& corner = element(root, "Corner", {1, 1}, {1, 1}, {-20, -20}, {200, 100});
    SceneObject& panel = world.createObject("Panel", &root);
    auto& panelRect = panel.addComponent<RectTransform>();
    panelRect.stretch();
    // With stretched anchors sizeDelta is added to the parent's size, so -100 leaves a margin of
    // 50 on each side.
    panelRect.sizeDelta = {-100, -100};
    // Plain has no RectTransform, so Inner is anchored to the panel's rectangle through it and
    // only shifted by Plain's position: 50 + 10 = 60 on the left.
    SceneObject& plain = world.createObject("Plain", &panel);
    plain.setLocalPosition({10, 0, 0});
    SceneObject& inner = element(plain, "Inner", {0, 0}, {0, 0}, {0, 0}, {100, 50});

    const float w = c.width;
    auto& cornerRect = *corner.getComponent<RectTransform>();
    // The right edge is 20 units in from the canvas edge and the left edge 200 further, at w -
    // 220. The top is 1080 - 20 = 1060.
    expectRect(cornerRect.canvasRect(), {w - 220, 960}, {w - 20, 1060});
    // rect() is measured from the element's own pivot; with the pivot in the top right corner the
    // whole element lies at negative coordinates.
    expectRect(cornerRect.rect(), {-200, -100}, {0, 0});
    expectRect(panelRect.canvasRect(), {50, 50}, {w - 50, 1030});
    expectRect(inner.getComponent<RectTransform>()->canvasRect(), {60, 50}, {160, 100});
    // At 1280x720 the scale is 2/3: the left edge 1700 becomes 1133.33, and the 20 units from the
    // top become 13.33.
    expectRect(cornerRect.screenRect(), c.cornerScreen.min, c.cornerScreen.max);
}

INSTANTIATE_TEST_SUITE_P(
    Table, uiLayout,
    ::testing::Values(LayoutCase{{1920, 1080}, 1920, {{1700, 20}, {1900, 120}}},
                      LayoutCase{{1280, 720}, 1920, {{1133.33f, 13.33f}, {1266.67f, 80}}},
                      LayoutCase{{2400, 1080}, 2400, {{2180, 20}, {2380, 120}}}));

TEST_F(UiTest, ScaleAndRotationApplyAroundThePivotAndToChildren) {
    SceneObject& root = makeCanvas();
    SceneObject& scaled = box(root, "Scaled", {0, 0}, {200, 100});
    SceneObject& child = world.createObject("Child", &scaled);
    child.addComponent<RectTransform>().stretch();
    scaled.setLocalScale({2, 2, 1});
    // The pivot sits at (960, 540). Half of 200 doubled is 200, giving 760 to 1160; half of 100
    // doubled is 100, giving 440 to 640.
    expectRect(scaled.getComponent<RectTransform>()->canvasRect(), {760, 440}, {1160, 640});
    expectRect(child.getComponent<RectTransform>()->canvasRect(), {760, 440}, {1160, 640});

    // From a corner pivot the element grows away from that corner.
    scaled.getComponent<RectTransform>()->pivot = {0, 0};
    // The pivot point stays at (960, 540) but is now the lower left corner, so the doubled size of
    // 400 by 200 extends right and up from it.
    expectRect(scaled.getComponent<RectTransform>()->canvasRect(), {960, 540}, {1360, 740});

    scaled.getComponent<RectTransform>()->pivot = {0.5f, 0.5f};
    // Scale goes back to 1 so that the next check sees the rotation alone, which swaps width and
    // height around the centre.
    scaled.setLocalScale({1, 1, 1});
    scaled.setLocalEulerAngles({0, 0, 90});
    expectRect(scaled.getComponent<RectTransform>()->canvasRect(), {910, 440}, {1010, 640});
}

TEST_F(UiTest, ElementsOffACanvasHaveNoPlacement) {
    SceneObject& loose = world.createObject("Loose");
    auto& rt = loose.addComponent<RectTransform>();
    EXPECT_FALSE(rt.placement().has_value());
    // Without a canvas screenRect() gives an empty rectangle and does not throw, so callers who
    // must tell the two apart check placement().
    EXPECT_EQ(rt.screenRect(), UiRect{});
}

}  // namespace
}  // namespace rr::test
