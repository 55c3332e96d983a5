// The grid layout, scroll views and the keyboard focus, on small UIs built in
// code: what a level list or an option list needs of them.

#include <gtest/gtest.h>

#include "engine/ui/GridLayout.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/UiFocus.h"
#include "tests/engine/ui/UiTestSupport.h"

namespace rr {
namespace {

class gridScrollFocus : public test::UiTest {
protected:
    gridScrollFocus() { ui.setScreenSize(1920, 1080); }

    // A viewport of `view` units at the canvas centre scrolling a grid of
    // `count` 100-unit cells, each a button that adds its number to the probe.
    struct List {
        SceneObject* viewport;
        ScrollRect* scroll;
        GridLayout* grid;
        std::vector<Button*> buttons;
    };
    List list(SceneObject& canvas, glm::vec2 view, int count, test::UiProbe& p) {
        List l;
        l.viewport = &box(canvas, "View", {0, 0}, view);
        SceneObject& content = world.createObject("Grid", l.viewport);
        auto& rt = content.addComponent<RectTransform>();
        rt.anchorMin = {0, 1};
        rt.anchorMax = {1, 1};
        rt.pivot = {0.5f, 1};
        rt.sizeDelta = {0, 0};
        l.grid = &content.addComponent<GridLayout>();
        l.grid->cellSize = {100, 100};
        l.grid->spacing = {20, 20};
        l.scroll = &l.viewport->addComponent<ScrollRect>();
        l.scroll->content = Ref<RectTransform>(&rt);
        for (int i = 0; i < count; ++i) {
            Button& b = box(content, "Cell" + std::to_string(i), {0, 0}, {10, 10}).addComponent<Button>();
            b.addHandler(p, "Add", i);
            l.buttons.push_back(&b);
        }
        l.grid->layout();
        return l;
    }
};

TEST_F(gridScrollFocus, TheGridFitsItsColumnsToTheWidthAndItsHeightToTheRows) {
    SceneObject& c = makeCanvas();
    test::UiProbe& p = probe();
    struct Case {
        float width;
        int columns, rows;
        float height;
    };
    // 10 cells of 100 with 20 between: a column takes 120 but the last needs no gap.
    for (const Case& k : {Case{580, 5, 2, 220}, Case{579, 4, 3, 340}, Case{50, 1, 10, 1180}}) {
        List l = list(c, {k.width, 300}, 10, p);
        EXPECT_EQ(l.grid->columnCount(), k.columns) << k.width;
        EXPECT_EQ(l.grid->rowCount(), k.rows) << k.width;
        EXPECT_FLOAT_EQ(l.grid->getComponent<RectTransform>()->sizeDelta.y, k.height) << k.width;
        world.destroy(l.viewport);
        world.frame();
    }
    // Reading order, centred: cell 5 of a five-column grid starts the second row.
    List l = list(c, {580, 300}, 10, p);
    const UiRect first = l.buttons[0]->getComponent<RectTransform>()->canvasRect();
    const UiRect sixth = l.buttons[5]->getComponent<RectTransform>()->canvasRect();
    EXPECT_FLOAT_EQ(sixth.min.x, first.min.x);
    EXPECT_FLOAT_EQ(first.min.y - sixth.min.y, 120.0f);
    EXPECT_FLOAT_EQ(first.min.x, 960.0f - 290.0f);
}

TEST_F(gridScrollFocus, ADragScrollsWithoutClickingAndStopsAtTheEnds) {
    SceneObject& c = makeCanvas();
    test::UiProbe& p = probe();
    List l = list(c, {580, 220}, 20, p);  // 4 rows of 120: 460 tall in a 220 view
    EXPECT_FLOAT_EQ(l.scroll->maxOffset().y, 240.0f);
    const glm::vec2 start = screenCentreOf(*l.viewport);
    ui.pointerDown(start);
    ui.pointerMove(start + glm::vec2(0, -100));  // the finger goes up: what is below comes into view
    ui.pointerUp(start + glm::vec2(0, -100));
    EXPECT_FLOAT_EQ(l.scroll->offset().y, 100.0f);
    EXPECT_EQ(p.order.size(), 0u) << "a scroll is not a tap";
    l.scroll->scrollBy({0, 1000});
    EXPECT_FLOAT_EQ(l.scroll->offset().y, 240.0f);
    ui.pointerMove(start);
    ui.wheel(1.0f);  // away from the user: back up by one step
    EXPECT_FLOAT_EQ(l.scroll->offset().y, 240.0f - l.scroll->wheelStep);
    l.scroll->scrollTo({0, -50});
    EXPECT_FLOAT_EQ(l.scroll->offset().y, 0.0f);
    // A small wobble is still a tap.
    const glm::vec2 at = screenCentreOf(l.buttons[1]->object());
    ui.pointerDown(at);
    ui.pointerMove(at + glm::vec2(0, ScrollRect::kClickSlop - 2));
    ui.pointerUp(at);
    EXPECT_EQ(p.total, 1);
}

TEST_F(gridScrollFocus, WhatIsScrolledOutOfTheViewTakesNoTap) {
    SceneObject& c = makeCanvas();
    test::UiProbe& p = probe();
    List l = list(c, {580, 220}, 20, p);
    // Cell 15 (fourth row) lies below the view: the backdrop behind gets the tap.
    SceneObject* hit = ui.hitTest(screenCentreOf(l.buttons[15]->object()));
    EXPECT_NE(hit, &l.buttons[15]->object());
    l.scroll->scrollIntoView(l.buttons[15]->object());
    EXPECT_FLOAT_EQ(l.scroll->offset().y, 240.0f - 0.0f);
    tap(l.buttons[15]->object());
    EXPECT_EQ(p.total, 15);
}

TEST_F(gridScrollFocus, TheFocusMovesToTheNearestButtonThatWayAndKeepsToItsRow) {
    SceneObject& c = makeCanvas();
    test::UiProbe& p = probe();
    List l = list(c, {580, 220}, 20, p);
    UiFocus& f = ui.focus();
    EXPECT_EQ(f.focused(), nullptr);
    f.move(FocusMove::Right);  // the first key only shows the focus, on the first button
    EXPECT_EQ(f.focused(), l.buttons[0]);
    f.move(FocusMove::Right);
    EXPECT_EQ(f.focused(), l.buttons[1]);
    f.move(FocusMove::Down);
    EXPECT_EQ(f.focused(), l.buttons[6]);
    f.move(FocusMove::Down);  // out of sight below: within reach, and scrolled into view
    EXPECT_EQ(f.focused(), l.buttons[11]);
    EXPECT_GT(l.scroll->offset().y, 0.0f);
    f.move(FocusMove::Left);
    f.move(FocusMove::Left);
    f.move(FocusMove::Left);  // the row's end: it stays
    EXPECT_EQ(f.focused(), l.buttons[10]);
    EXPECT_TRUE(f.press());
    EXPECT_EQ(p.total, 10);
    ui.pointerDown({5, 5});  // the pointer hides the frame; the next key shows it in place
    ui.pointerUp({5, 5});
    EXPECT_EQ(f.shown(), nullptr);
    f.move(FocusMove::Up);
    EXPECT_EQ(f.shown(), l.buttons[10]);
}

TEST_F(gridScrollFocus, TheFocusSkipsWhatIsCoveredAndFollowsTheNewPanel) {
    SceneObject& c = makeCanvas();
    test::UiProbe& p = probe();
    Button& under = button(c, "Under", {-300, 0}, {200, 100}, p);
    Button& plain = button(c, "Plain", {300, 0}, {200, 100}, p);
    Button& marked = button(c, "Marked", {0, -300}, {200, 100}, p);
    marked.focusFirst = true;
    Button& off = button(c, "NotFocusable", {0, 300}, {200, 100}, p);
    off.focusable = false;
    UiFocus& f = ui.focus();
    f.move(FocusMove::Down);
    EXPECT_EQ(f.focused(), &marked);
    // A panel over the left half: the button there is out of reach.
    SceneObject& panel = box(c, "Panel", {-500, 0}, {900, 1080});
    EXPECT_FALSE(f.canFocus(under));
    EXPECT_FALSE(f.canFocus(off));
    EXPECT_TRUE(f.canFocus(plain));
    f.move(FocusMove::Left);  // nothing reachable that way
    EXPECT_EQ(f.focused(), &marked);
    // The focused button's panel closes: the focus goes to what is on screen.
    marked.object().setActive(false);
    world.frame();
    EXPECT_EQ(f.focused(), &plain);
    panel.setActive(false);
    f.move(FocusMove::Left);
    EXPECT_EQ(f.focused(), &under);
}

}  // namespace
}  // namespace rr
