// Hit-testing: the topmost active raycast target under a point, by hierarchy
// and canvas order, at several screen sizes, and what lets the pointer through.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/engine/ui/UiTestSupport.h"

namespace rr::test {
namespace {

// Turns points into object names, so that expected hits can be written as plain strings with
// "(nothing)" for null. The parameterised fixture builds the same three overlapping elements at
// each screen size. Points are offsets from the canvas centre in reference units, which at()
// converts to screen pixels using the current canvas size, so one table serves every screen. The
// hit goes through nameOf(), and where clicks matter also through receiverFor(), which finds the
// object that would handle them.
std::string nameOf(const SceneObject* o) {
    return o ? o->name() : "(nothing)";
}

// Back (full backdrop), A at the left with a label over it, B overlapping A's
// right half and drawn later.
class uiHitTest : public UiTest, public ::testing::WithParamInterface<glm::ivec2> {
protected:
    void SetUp() override {
        ui.setScreenSize(GetParam().x, GetParam().y);
        root_ = &makeCanvas();
        backdrop(*root_, "Back");
        // A covers -250 to 50 across and B covers -50 to 250, both from -100 to 100 in height.
        // They share the strip from -50 to 50, so the centre point lies in both.
        a_ = &button(*root_, "A", {-100, 0}, {300, 200}, probe_).object();
        SceneObject& label = world.createObject("ALabel", a_);
        // Stretched over the whole of A, the label is what a hit on A returns, although it has no
        // button of its own.
        label.addComponent<RectTransform>().stretch();
        label.addComponent<Text>().text = "A";
        b_ = &button(*root_, "B", {100, 0}, {300, 200}, probe_).object();
    }
    // A point given from the canvas centre, in reference units.
    glm::vec2 at(glm::vec2 fromCentre) { return screenAt(canvas().size() * 0.5f + fromCentre); }
    std::string hitAt(glm::vec2 fromCentre) { return nameOf(ui.hitTest(at(fromCentre))); }

    SceneObject* root_ = nullptr;
    SceneObject* a_ = nullptr;
    SceneObject* b_ = nullptr;
    UiProbe& probe_ = probe();
};

TEST_P(uiHitTest, LaterSiblingsAndChildrenAreOnTop) {
    struct Case {
        glm::vec2 point;
        const char* hit;
        const char* clickGoesTo;
    };
    // A's lower left corner is at (-250, -100), so -249 is one unit inside and -251 one unit
    // outside. The point (200, 90) is past A's right edge at 50 and so tests B alone.
    const Case cases[] = {
        {{-200, 0}, "ALabel", "A"},  // the label covers A and passes clicks up
        {{0, 0}, "B", "B"},          // where they overlap, B is drawn later
        {{200, 90}, "B", "B"},
        {{0, 300}, "Back", "(nothing)"},
        {{-249, -99}, "ALabel", "A"},  // just inside A's corner
        {{-251, 0}, "Back", "(nothing)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x << ", " << c.point.y);
        SceneObject* hit = ui.hitTest(at(c.point));
        EXPECT_EQ(nameOf(hit), c.hit);
        // A click on the backdrop has no receiver, since neither it nor its parents handle clicks;
        // the label's click climbs to A.
        EXPECT_EQ(nameOf(UiSystem::receiverFor(hit, PointerPhase::Click)), c.clickGoesTo);
    }
    EXPECT_EQ(nameOf(ui.hitTest({-5, -5})), "(nothing)") << "off the screen";
}

TEST_P(uiHitTest, WhatLetsThePointerThrough) {
    struct Case {
        const char* what;
        std::function<void(SceneObject& b)> change;
        const char* hit;  // at the overlap, where B is on top
    };
    const Case cases[] = {
        {"B inactive", [](SceneObject& b) { b.setActive(false); }, "ALabel"},
        {"B's image disabled", [](SceneObject& b) { b.getComponent<Image>()->setEnabled(false); },
         "ALabel"},
        {"B's image not a raycast target",
         [](SceneObject& b) { b.getComponent<Image>()->raycastTarget = false; }, "ALabel"},
        {"a group on B that does not block",
         [](SceneObject& b) { b.addComponent<CanvasGroup>().blocksRaycasts = false; }, "ALabel"},
        {"B scaled to nothing",
         [](SceneObject& b) {
             b.setLocalScale({0, 0, 1});
         },
         "ALabel"},
        {"a group on B that is not interactable still blocks",
         [](SceneObject& b) { b.addComponent<CanvasGroup>().interactable = false; }, "B"},
        {"a disabled group has no effect",
         [](SceneObject& b) {
             auto& g = b.addComponent<CanvasGroup>();
             g.blocksRaycasts = false;
             g.setEnabled(false);
         },
         "B"},
        {"B's button disabled: its image still catches the pointer",
         [](SceneObject& b) { b.getComponent<Button>()->setEnabled(false); }, "B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case changes a fresh copy, so nothing carries over to the next. The copy is made
        // while the original is still active, because a copy of an inactive object starts out
        // inactive. The original is then switched off, or it would catch the pointer under the
        // copy and hide the effect.
        SceneObject& b = world.instantiate(*b_, root_);
        b_->setActive(false);
        c.change(b);
        EXPECT_EQ(hitAt({0, 0}), c.hit);
        world.destroy(&b);
        world.frame();
        b_->setActive(true);
    }
}

TEST_P(uiHitTest, TurnedElementsAreHitWhereTheyAreDrawn) {
    // Turned a quarter, B is 200 wide and 300 tall around (100, 0).
    b_->setLocalEulerAngles({0, 0, 90});
    // B now covers 0 to 200 across and -150 to 150 in height. Unturned it would miss (100, 140)
    // and catch (240, 0), so both checks fail if the rotation is ignored.
    EXPECT_EQ(hitAt({100, 140}), "B");
    EXPECT_EQ(hitAt({240, 0}), "Back");
}

INSTANTIATE_TEST_SUITE_P(Screens, uiHitTest,
                         ::testing::Values(glm::ivec2{1920, 1080}, glm::ivec2{1280, 720},
                                           glm::ivec2{2400, 1080}),
                         [](const auto& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, hence the "x" between the numbers.
                             return std::to_string(info.param.x) + "x" +
                                    std::to_string(info.param.y);
                         });

TEST_F(UiTest, HigherCanvasesTakeThePointerFirst) {
    SceneObject& first = makeCanvas("First");
    backdrop(first, "FirstBack");
    SceneObject& second = makeCanvas("Second");
    backdrop(second, "SecondBack");
    const glm::vec2 centre{960, 540};

    EXPECT_EQ(nameOf(ui.hitTest(centre)), "SecondBack") << "same order: the later one is on top";
    // The new order counts at the next hitTest(), with no frame in between, and outranks the order
    // of creation.
    first.getComponent<Canvas>()->sortOrder = 1;
    EXPECT_EQ(nameOf(ui.hitTest(centre)), "FirstBack");
    // Disabling wins over the sort order: First still has the higher number but no longer takes
    // the pointer.
    first.getComponent<Canvas>()->setEnabled(false);
    EXPECT_EQ(nameOf(ui.hitTest(centre)), "SecondBack") << "a disabled canvas shows nothing";
}

}  // namespace
}  // namespace rr::test
