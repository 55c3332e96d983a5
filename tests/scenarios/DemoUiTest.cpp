// The UI demo scene played through scripts as a player would, and the UI
// steps' answers when a player could not do what the script asks.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ScenarioFixture.h"

#include <filesystem>
#include <memory>

#include "app/Game.h"
#include "app/ScriptRunner.h"
#include "app/steps/UiSteps.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/SteeringWheel.h"
#include "engine/ui/UiSystem.h"
#include "engine/ui/UiTypes.h"

namespace rr {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ::testing::HasSubstr;

// The tests hand over only their steps. Both helpers fill in the scene name, and an empty name
// makes the base fixture play on in the scene already loaded.
class scenarioDemoUi : public test::ScenarioFixture {
protected:
    // Loads the demo scene first unless told to play on the one loaded.
    json run(const std::string& steps, bool loadScene = true) {
        return play(steps, loadScene ? "DemoUI" : "");
    }
    // The base's errorOf has to be named in full. Unqualified, the call would find this function
    // again, turn the scene name into the bool loadScene and recurse without end.
    std::string errorOf(const std::string& steps, bool loadScene = true) {
        return ScenarioFixture::errorOf(steps, loadScene ? "DemoUI" : "");
    }
};

TEST_F(scenarioDemoUi, PlaysThroughTheDemoScript) {
    json r = runScript(game(), fs::path(RR_SCENARIO_DATA_DIR) / "scripts" / "demo_ui.json");
    // Must stop the test on failure: seen is const below, and reading a missing key from a const
    // json object is undefined.
    ASSERT_EQ(r["completed"], true) << r["error"];
    const json& seen = r["inspected"];
    EXPECT_EQ(seen["pictureAfterTwoSwaps"], "demo/star");
    EXPECT_EQ(seen["tickAfterToggle"], true);
    EXPECT_EQ(seen["stateAfterToggle"], "On");
    EXPECT_EQ(seen["picturesShown"], true);
    EXPECT_EQ(seen["settingsShown"], false);
    EXPECT_EQ(seen["picture"]["sprite"], "demo/star");
    EXPECT_EQ(seen["picture"]["enabled"], true);
    // The store keeps the toggle as a number, 1 for on, while the tick is inspected as a bool.
    EXPECT_EQ(r["store"]["DemoToggle"], 1);
}

// Two runs with a stop between them. The second inspects the toggle before touching it, so the
// tick it finds comes from what the first run left in the store, and its own tap then takes the
// value from 1 back to 0.
TEST_F(scenarioDemoUi, TheToggleShowsWhatTheStoreKept) {
    // PanelSettings is switched off when the scene loads, so NextButton has to be tapped before
    // the toggle can be.
    run(R"([{"do": "tap", "target": "Canvas/PanelPictures/NextButton"},
            {"do": "tap", "target": "Canvas/PanelSettings/Toggle"}])");
    stop();

    json r = run(R"([{"do": "tap", "target": "Canvas/PanelPictures/NextButton"},
        {"do": "inspect", "values": {"tick": "Canvas/PanelSettings/Toggle/Box/Tick",
                                     "state": "Canvas/PanelSettings/Toggle/State#Text.text"}},
        {"do": "tap", "target": "Canvas/PanelSettings/Toggle"},
        {"do": "expect", "store": "DemoToggle", "equals": 0},
        {"do": "expect", "inactive": "Canvas/PanelSettings/Toggle/Box/Tick"}])");
    EXPECT_EQ(r["inspected"]["tick"], true);
    EXPECT_EQ(r["inspected"]["state"], "On");
}

TEST_F(scenarioDemoUi, TapsAPlayerCouldNotMakeFailWithTheReason) {
    // The error is matched as a substring, so a case may give the whole message or only the part
    // that matters to it.
    struct Case {
        const char* steps;
        const char* error;
    };
    // Steps count from 0, so a case that needs a set or a press first fails at step 1. In the
    // off-screen case the button's x is taken from the middle of the 1920 wide screen: 960 - 2000
    // = -1040.
    const Case cases[] = {
        {R"([{"do": "tap", "target": "Canvas/PanelSettings/Toggle"}])",
         "step 0 (tap): 'Canvas/PanelSettings/Toggle' is inactive: 'Canvas/PanelSettings' is "
         "switched off"},
        {R"([{"do": "set", "target": "Canvas/PanelPictures/SwapButton#Button.interactable", "value": false},
             {"do": "tap", "target": "Canvas/PanelPictures/SwapButton"}])",
         "step 1 (tap): 'Canvas/PanelPictures/SwapButton' is not interactable: its Button is not "
         "interactable"},
        {R"([{"do": "tap", "target": "Canvas/PanelPictures/Picture"}])",
         "step 0 (tap): 'Canvas/PanelPictures/Picture' is not a raycast target at (960, 480); the "
         "pointer lands on 'Canvas/PanelPictures'"},
        {R"([{"do": "tap", "target": "Canvas/PanelPictures/Title"}])",
         "'Canvas/PanelPictures/Title' is not a raycast target"},
        {R"([{"do": "tap", "target": "Canvas/Background"}])",
         "step 0 (tap): 'Canvas/Background' is covered by 'Canvas/PanelPictures' at (960, 540)"},
        {R"([{"do": "set", "target": "Canvas/PanelPictures/SwapButton#RectTransform.anchoredPosition", "value": [-2000, 80]},
             {"do": "tap", "target": "Canvas/PanelPictures/SwapButton"}])",
         "'Canvas/PanelPictures/SwapButton' is off the 1920 x 1080 screen at (-1040, 930)"},
        {R"([{"do": "tap", "target": "Canvas/PanelPictures/Missing"}])",
         "step 0 (tap): 'Canvas/PanelPictures' has no child 'Missing'"},
        {R"([{"do": "release"}])", "step 0 (release): the pointer is not down"},
        {R"([{"do": "press", "target": "Canvas/PanelPictures/SwapButton"},
             {"do": "release", "target": "Canvas/PanelPictures/NextButton"}])",
         "step 1 (release): 'Canvas/PanelPictures/NextButton' is not pressed; the pointer is down "
         "on 'Canvas/PanelPictures/SwapButton'"},
        {R"([{"do": "drag", "to": [10, 10]}])",
         "step 0 (drag): the pointer is not down: say where the drag starts in \"from\""},
        {R"([{"do": "setScreenSize", "width": 0, "height": 720}])",
         "step 0 (setScreenSize): the screen size must be 1 to 16384 pixels a side, not 0 x 720"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps);
        EXPECT_THAT(errorOf(c.steps), HasSubstr(c.error));
        // Each script must begin afresh. The failed release, for example, leaves the pointer down
        // on SwapButton, and the drag case right after it expects a pointer that is up.
        stop();
    }
}

TEST_F(scenarioDemoUi, APanelLeftOnTopCoversTheOneBelow) {
    game().start();
    game().world().loadSceneNow("DemoUI");
    // The second argument lets find return an object that is switched off, as this panel is after
    // loading.
    game().world().find("Canvas/PanelSettings", true)->setActive(true);
    // The false keeps the scene as prepared; loading it again would bring PanelSettings back
    // switched off and leave nothing to cover the button.
    EXPECT_THAT(errorOf(R"([{"do": "tap", "target": "Canvas/PanelPictures/SwapButton"}])", false),
                HasSubstr("'Canvas/PanelPictures/SwapButton' is covered by "
                          "'Canvas/PanelSettings' at (680, 930)"));
}

// A wheel added to the demo's canvas, turned by the drag step.
TEST_F(scenarioDemoUi, DragStepsTurnTheWheelAndPressHoldsIt) {
    // The scene is loaded by hand because the wheel must be on the canvas before the script names
    // it.
    game().start();
    game().world().loadSceneNow("DemoUI");
    World& w = game().world();
    SceneObject& wheelObject = w.createObject("Wheel", w.find("Canvas"));
    auto& rect = wheelObject.addComponent<RectTransform>();
    // The rect is 400 a side and so reaches 200 from its middle, which keeps the drags' starting
    // and turning offsets of 150 within it.
    rect.place({1, 0}, {-300, 300}, {400, 400});
    wheelObject.addComponent<Image>();
    auto& wheel = wheelObject.addComponent<SteeringWheel>();

    // The first drag leaves the pointer down, which lets the second go on without a "from". The
    // angle is inspected before the release, because a second after it the wheel is expected back
    // at 0.
    json r = run(R"([
        {"do": "drag", "from": {"at": "Canvas/Wheel", "offset": [0, 150]},
         "to": {"at": "Canvas/Wheel", "offset": [150, 150]}, "frames": 4, "release": false},
        {"do": "drag", "to": {"at": "Canvas/Wheel", "offset": [150, 0]}, "frames": 4, "release": false},
        {"do": "inspect", "values": {"turned": "Canvas/Wheel#SteeringWheel.angle",
                                     "pressed": "Canvas/Wheel#SteeringWheel.pressed"}},
        {"do": "release", "target": "Canvas/Wheel"},
        {"do": "advance", "seconds": 1},
        {"do": "expect", "field": "Canvas/Wheel#SteeringWheel.value", "equals": 0}])",
                 false);
    // Top to top-right to right: a quarter turn clockwise.
    EXPECT_NEAR(r["inspected"]["turned"].get<double>(), 90.0, 0.01);
    EXPECT_EQ(r["inspected"]["pressed"], true);
    // Two drags of 4 frames each and one second at 60 frames; the inspect, release and expect
    // steps add none.
    EXPECT_EQ(r["frames"], 8 + 60);
    EXPECT_FALSE(wheel.pressed());
}

}  // namespace
}  // namespace rr
