// The pointer path: taps, click handlers (bound in content and replaced in
// code), press/release/drag bindings and the "Mouse X" axis.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "engine/scene/SceneFile.h"
#include "engine/ui/PointerEvents.h"
#include "engine/ui/UiTaps.h"
#include "tests/engine/ui/UiTestSupport.h"

namespace rr::test {
namespace {

using ::testing::ElementsAre;

// Feeds pointerDown, pointerMove and pointerUp to the UiSystem by hand and looks at what reaches
// the components: pressed flags, axis values and the counters of a UiProbe whose operations are
// called by name. A press fixes which object gets the later drags and the release, while a click
// also needs the release to land on that same object. Button handlers run in list order. Axis
// movement adds up during a frame and is cleared by world.frame(), so the places where the axis
// tests call it are part of what they check.
TEST_F(UiTest, ATapIsADownAndUpOnTheSameButton) {
    SceneObject& root = makeCanvas();
    // Both buttons ping this one probe, so an unwanted click on either of them shows in the count.
    UiProbe& p = probe();
    Button& a = button(root, "A", {-200, 0}, {200, 100}, p);
    Button& b = button(root, "B", {200, 0}, {200, 100}, p);

    ui.pointerDown(screenCentreOf(a.object()));
    EXPECT_TRUE(a.pressed());
    EXPECT_EQ(ui.pressedObject(), &a.object());
    ui.pointerUp(screenCentreOf(a.object()));
    EXPECT_FALSE(a.pressed());
    EXPECT_EQ(p.pings, 1);

    // Down on one and up on another, or up off it: no click.
    ui.pointerDown(screenCentreOf(a.object()));
    ui.pointerUp(screenCentreOf(b.object()));
    ui.pointerDown(screenCentreOf(a.object()));
    ui.pointerUp({5, 5});
    EXPECT_EQ(p.pings, 1);
    EXPECT_FALSE(a.pressed());
    EXPECT_FALSE(ui.pointerIsDown());

    // Sliding off and back before lifting still clicks.
    ui.pointerDown(screenCentreOf(b.object()));
    ui.pointerMove({5, 5});
    ui.pointerUp(screenCentreOf(b.object()));
    EXPECT_EQ(p.pings, 2);
}

// Front is a button inside Back's button.
TEST_F(UiTest, ButtonsThatAreOffOrNotInteractableIgnoreTaps) {
    struct Case {
        const char* what;
        std::function<void(Button& front)> change;
        // Pings expected from a single tap at the centre, which lies inside both buttons.
        int front, back;
        bool clickable;  // by code
    };
    const Case cases[] = {
        {"as built", [](Button&) {}, 1, 0, true},
        {"front not interactable: it still catches the tap",
         [](Button& f) { f.interactable = false; }, 0, 0, false},
        {"a group above front not interactable",
         [](Button& f) { f.object().parent()->addComponent<CanvasGroup>().interactable = false; },
         0, 0, false},
        {"front inactive", [](Button& f) { f.object().setActive(false); }, 0, 1, false},
        {"front's button disabled: the tap goes up to back", [](Button& f) { f.setEnabled(false); },
         0, 1, false},
        {"a group on front lets the pointer through",
         [](Button& f) { f.object().addComponent<CanvasGroup>().blocksRaycasts = false; }, 0, 1,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SceneObject& root = makeCanvas("Canvas " + std::string(c.what));
        UiProbe& frontProbe = probe();
        UiProbe& backProbe = probe();
        Button& back = button(root, "Back", {0, 0}, {800, 600}, backProbe);
        Button& front = button(back.object(), "Front", {0, 0}, {200, 100}, frontProbe);
        c.change(front);
        tapAt(screenAt({960, 540}));
        EXPECT_EQ(frontProbe.pings, c.front);
        EXPECT_EQ(backProbe.pings, c.back);
        // click() does no hit test, so a group that lets the pointer through does not stop it. It
        // comes after the ping checks because a click that succeeds pings the front probe again.
        EXPECT_EQ(front.click(), c.clickable) << "click() runs only for an interactable button";
        // Removes the whole canvas, so that this case's buttons are not under the next case's tap.
        world.destroy(&root);
        world.frame();
    }
}

TEST_F(UiTest, ReplacedHandlersRunInsteadOfTheOldOnes) {
    SceneObject& root = makeCanvas();
    UiProbe& p = probe();
    Button& b = box(root, "B", {0, 0}, {200, 100}).addComponent<Button>();
    b.addHandler(p, "Add", 1);
    b.addHandler(p, "Add", 2);

    int calledBack = 0;
    // setHandlers() drops both earlier bindings, while addHandler() appends to the list, so one
    // tap gives a single Add(10) and one callback.
    b.setHandlers({UiCall::bind(p, "Add", 10)});
    b.addHandler([&] { ++calledBack; }, "count");
    tap(b.object());
    EXPECT_THAT(p.order, ElementsAre("Add(10)"));
    EXPECT_EQ(calledBack, 1);

    // A handler that rebinds the button (the garage does): this click runs
    // the list it started with, the next one the new list.
    p.order.clear();
    // The lambda replaces the list it is running from. If the click did not keep the old list
    // alive, the lambda would be destroyed during its own call and Add(5) would be lost.
    b.setHandlers({UiCall::code([&] { b.setHandlers({UiCall::bind(p, "Add", 100)}); }, "rebind"),
                   UiCall::bind(p, "Add", 5)});
    tap(b.object());
    tap(b.object());
    EXPECT_THAT(p.order, ElementsAre("Add(5)", "Add(100)"));

    b.clearHandlers();
    tap(b.object());
    // The two entries are those of the taps before; the cleared button added none.
    EXPECT_EQ(p.order.size(), 2u);
}

TEST_F(UiTest, BrokenHandlersWarnAndTheOthersStillRun) {
    SceneObject& root = makeCanvas();
    UiProbe& p = probe();
    SceneObject& gone = world.createObject("Gone");
    SceneObject& bare = world.createObject("Bare");
    Button& b = box(root, "B", {0, 0}, {200, 100}).addComponent<Button>();
    // These bindings name the component type as a string and are accepted here unchecked; the
    // faults come out at the tap, each reported with the handler's index.
    b.setHandlers({
        UiCall::bind(gone, "UiProbe", "Ping"),
        UiCall::bind(p.object(), "NoSuchType", "Ping"),
        UiCall::bind(bare, "UiProbe", "Ping"),
        UiCall::bind(p.object(), "UiProbe", "Jump"),
        UiCall::bind(p.object(), "UiProbe", "Ping", 3),
        UiCall::bind(p.object(), "UiProbe", "Fail"),
        UiCall::bind(p.object(), "UiProbe", "Add", 7),
    });
    // Gone is destroyed after it was bound, so the first handler refers to an object that no
    // longer exists.
    world.destroy(&gone);
    world.frame();

    tap(b.object());
    // Add(7) is last in the list, so a total of 7 shows that the click got past five unusable
    // bindings and one that threw.
    EXPECT_EQ(p.total, 7);
    // A surplus argument stops the call altogether; Ping is not run with the argument dropped.
    EXPECT_EQ(p.pings, 0);
    const LogLevel w = LogLevel::Warning;
    EXPECT_TRUE(logged({"Button on 'Canvas/B'", "onClick[0]", "target object is missing"}, w));
    EXPECT_TRUE(logged({"onClick[1]", "no component type 'NoSuchType'"}, w));
    EXPECT_TRUE(logged({"onClick[2]", "'Bare' has no UiProbe component"}, w));
    EXPECT_TRUE(logged({"onClick[3]", "UiProbe has no operation 'Jump'"}, w));
    EXPECT_TRUE(
        logged({"onClick[4]", "UiProbe.Ping takes no argument but the binding gives 3"}, w));
    // An exception from a handler is caught and logged as an error, one level above the bindings
    // that could not be called.
    EXPECT_TRUE(logged({"onClick[5] Probe#UiProbe.Fail threw: probe failed"}, LogLevel::Error));
}

TEST_F(UiTest, BindingInCodeIsCheckedAtOnce) {
    UiProbe& p = probe();
    // Given the component itself, bind() can check the operation's name and argument against its
    // type, and throws here instead of warning at the tap.
    EXPECT_THROW(UiCall::bind(p, "Jump"), FieldError);
    EXPECT_THROW(UiCall::bind(p, "Add"), FieldError) << "Add needs its argument";
    EXPECT_THROW(UiCall::bind(p, "Ping", 1), FieldError);
    // Zero counts as an argument and is not taken for a missing one.
    EXPECT_NO_THROW(UiCall::bind(p, "Add", 0));
}

// Handlers as content writes them, and their copies.
TEST_F(UiTest, HandlersFromASceneFileRunAndFollowCopies) {
    const auto doc = nlohmann::json::parse(R"({"objects": [
      {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
        {"name": "Card", "components": [{"type": "RectTransform", "fields": {"sizeDelta": [400, 300]}},
                                        {"type": "UiProbe"}],
         "children": [
          {"name": "Go", "components": [
            {"type": "RectTransform", "fields": {"sizeDelta": [200, 100]}},
            {"type": "Image"},
            {"type": "Button", "fields": {"onClick": [
              {"target": "Canvas/Card", "component": "UiProbe", "op": "Add", "arg": 4},
              {"target": "Canvas/Card", "component": "UiProbe", "op": "Ping"}]}}]}]}]}]})");
    buildSceneFile(doc, "inline", SceneFileContext{world, world.activeScene()});
    SceneObject& card = *world.find("Canvas/Card");
    UiProbe& original = *card.getComponent<UiProbe>();
    // This canvas comes from the document and not from makeCanvas(), so the fixture's pointer is
    // set by hand for the helpers that work out screen positions.
    canvas_ = world.find("Canvas")->getComponent<Canvas>();

    tap(*world.find("Canvas/Card/Go"));
    EXPECT_EQ(original.total, 4);
    EXPECT_EQ(original.pings, 1);

    // A copy's handlers point at the copy's own probe.
    card.setActive(false);
    // The original is inactive by now, since the copy lies at the same place and the tap must
    // reach only the copy. The copy starts inactive too and is switched on below.
    SceneObject& copy = world.instantiate(card, card.parent());
    copy.setActive(true);
    tap(*copy.find("Go"));
    EXPECT_EQ(copy.getComponent<UiProbe>()->total, 8) << "the 4 it was copied with, and its own 4";
    // Had the copied binding kept its old target, the second tap would have brought this to 8.
    EXPECT_EQ(original.total, 4);
}

TEST_F(UiTest, PressReleaseAndDragBindingsRunInTurn) {
    SceneObject& root = makeCanvas();
    UiProbe& p = probe();
    SceneObject& pad = box(root, "Pad", {0, 0}, {400, 400});
    auto& events = pad.addComponent<PointerEvents>();
    // The press adds 1 and the release 10, so the total alone tells which of them have run: 1,
    // then 11.
    events.onPress = {UiCall::bind(p, "Add", 1)};
    events.onRelease = {UiCall::bind(p, "Add", 10)};
    events.onDrag = {UiCall::bind(p, "Ping")};

    const glm::vec2 c = screenCentreOf(pad);
    ui.pointerDown(c);
    EXPECT_EQ(p.total, 1);
    EXPECT_TRUE(events.pressed());
    ui.pointerMove(c + glm::vec2(10, 0));
    // The pad reaches 200 units from its centre, so this point is well outside it.
    ui.pointerMove(c + glm::vec2(600, 0));  // drags go on off the pad
    ui.pointerMove(c + glm::vec2(600, 0));  // no movement, no drag
    EXPECT_EQ(p.pings, 2);
    ui.pointerUp(c + glm::vec2(600, 0));
    EXPECT_EQ(p.total, 11) << "the release goes to the pad wherever the pointer is";
    EXPECT_FALSE(events.pressed());
    ui.pointerMove(c);
    EXPECT_EQ(p.pings, 2) << "moving with the pointer up drags nothing";
}

TEST_F(UiTest, BindingsTakeOnlyTheirKindsOfEvent) {
    SceneObject& root = makeCanvas();
    UiProbe& p = probe();
    Button& b = button(root, "B", {0, 0}, {400, 200}, p);
    SceneObject& strip = box(b.object(), "Strip", {0, 0}, {200, 100});
    // Only onDrag is filled, so the strip is no receiver for clicks and they climb to the button
    // above it.
    strip.addComponent<PointerEvents>().onDrag = {UiCall::bind(p, "Add", 1)};

    // The strip drags, but taps on it still reach the button.
    const glm::vec2 c = screenCentreOf(strip);
    ui.pointerDown(c);
    ui.pointerMove(c + glm::vec2(4, 0));
    // Lifting at a new position first counts as a move of 4 pixels back, which is the second drag,
    // and only then as a release. The drags do not cancel the click.
    ui.pointerUp(c);
    EXPECT_EQ(p.total, 2) << "two drags: the move, and the way back at the release";
    EXPECT_EQ(p.pings, 1);
}

// Records the "Mouse X" axis every frame, as the garage camera reads it.
struct AxisReader : Component {
    // Must be set before the first frame, since update() uses it unchecked.
    UiSystem* ui = nullptr;
    std::vector<float> seen;
    // Runs inside world.frame(), before the movement is cleared, so each frame adds one reading.
    void update() override { seen.push_back(ui->axis("Mouse X")); }
};

TEST_F(UiTest, MouseXIsTheFramesHorizontalMovement) {
    for (glm::ivec2 screen : {glm::ivec2{1920, 1080}, glm::ivec2{1280, 720}}) {
        SCOPED_TRACE(screen.x);
        ui.setScreenSize(screen.x, screen.y);
        auto& reader = world.createObject("Reader").addComponent<AxisReader>();
        reader.ui = &ui;
        world.frame();
        // Scales the step to the screen: 30 pixels at height 1080 and 20 at 720. Both are 30
        // reference units and must read as 3.0, or 0.1 per unit.
        const float px = 30.0f * static_cast<float>(screen.y) / 1080.0f;  // 30 reference units
        // On the second screen the pointer was last at 530, so this press lands 30 pixels away
        // from it; the jump must still read as 0.
        ui.pointerDown({500, 500});
        world.frame();  // pressing is not moving
        for (int i = 1; i <= 2; ++i) {
            ui.pointerMove({500 + px * static_cast<float>(i), 500});
            world.frame();
        }
        // The pointer goes from two steps to one, which reads as -3.0. The 10 pixels down belong
        // to the other axis.
        ui.pointerMove({500 + px, 510});  // back by one step, and a little down
        world.frame();
        ui.pointerUp({500 + px, 510});
        world.frame();
        // One frame before the press, one for it, two for the steps, one for the way back and one
        // after the release.
        ASSERT_EQ(reader.seen.size(), 6u);
        EXPECT_FLOAT_EQ(reader.seen[0], 0.0f);
        EXPECT_FLOAT_EQ(reader.seen[1], 0.0f);
        EXPECT_NEAR(reader.seen[2], 3.0f, 1e-4f);
        EXPECT_NEAR(reader.seen[3], 3.0f, 1e-4f);
        EXPECT_NEAR(reader.seen[4], -3.0f, 1e-4f);
        EXPECT_FLOAT_EQ(reader.seen[5], 0.0f);
        world.destroy(&reader.object());
        world.frame();
    }
    // An unknown axis name throws and does not read as a quiet 0.
    EXPECT_THROW(ui.axis("Vertical"), std::invalid_argument);
}

// The run recorder hears each move with what the axes read after it; a
// replay's fed reading stands for the frame, whatever the pointer does.
TEST_F(UiTest, MovesAreHeardWithTheirAxesAndAFedReadingLastsTheFrame) {
    struct Moves : UiTapListener {
        std::vector<glm::vec2> heard;
        void tapped(Component&, UiTap) override {}
        void pointerMoved(glm::vec2 axes) override { heard.push_back(axes); }
    } moves;
    world.provide<UiTapListener>(&moves);
    ui.pointerMove({100, 500});
    world.frame();
    // The first move only sets a known starting point; its report is dropped and the frame has
    // cleared its movement.
    moves.heard.clear();
    ui.pointerMove({120, 500});
    ui.pointerMove({120, 500});  // no movement: nothing to hear
    ui.pointerMove({130, 490});
    ASSERT_EQ(moves.heard.size(), 2u);
    // Each report carries the frame's running total, not the single step. The moves are 20 and 10
    // pixels, so the first report holds 20 of the final 30, or two thirds.
    EXPECT_NEAR(moves.heard[0].x, ui.axis("Mouse X") * 2.0f / 3.0f, 1e-5f);
    EXPECT_EQ(moves.heard[0].y, 0.0f);
    EXPECT_EQ(moves.heard[1], glm::vec2(ui.axis("Mouse X"), ui.axis("Mouse Y")));
    world.frame();

    ui.feedPointerAxes({-1.5f, 0.25f});
    ui.pointerMove({400, 100});
    // The move to (400, 100) would have changed both axes, but the fed values hold until the frame
    // ends.
    EXPECT_EQ(ui.axis("Mouse X"), -1.5f);
    EXPECT_EQ(ui.axis("Mouse Y"), 0.25f);
    world.frame();
    EXPECT_FLOAT_EQ(ui.axis("Mouse X"), 0.0f) << "the fed reading ends with its frame";
    // The listener is a local object, so the world must let go of it before the test returns.
    world.provide<UiTapListener>(nullptr);
}

TEST_F(UiTest, MouseYIsUpwardsMovement) {
    ui.pointerMove({100, 500});
    // Clears the movement that brought the pointer to its starting point.
    world.frame();
    ui.pointerMove({100, 480});
    // Screen y grows downwards, so going from 500 to 480 is upward movement: 20 units at 0.1 each
    // give +2.0.
    EXPECT_NEAR(ui.axis("Mouse Y"), 2.0f, 1e-4f);
    EXPECT_FLOAT_EQ(ui.axis("Mouse X"), 0.0f);
    world.frame();
    EXPECT_FLOAT_EQ(ui.axis("Mouse Y"), 0.0f);
}

}  // namespace
}  // namespace rr::test
