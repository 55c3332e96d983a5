// Keys and game controllers pressing the on-screen driving controls and the
// buttons that carry a shortcut, alongside fingers on the same controls.

#include <gtest/gtest.h>

#include "engine/ui/ControlButton.h"
#include "engine/ui/PointerEvents.h"
#include "engine/ui/SteeringWheel.h"
#include "tests/engine/input/InputTestSupport.h"

namespace rr::test {
namespace {

// Feeds key, mouse and controller events through InputDevices and reads the state of the UI after
// the frame. Driving controls go by their role and stay down while at least one source holds them.
// Buttons and press areas go by their shortcut name and react only where a tap could reach them.
// In a menu the same keys move the focus, as long as no driving control is within reach. Each
// fixture builds the screen for one of these, the menu one on top of the driving one, and the
// default key map applies.
class DrivingKeys : public InputTest {
protected:
    DrivingKeys() {
        SceneObject& root = makeCanvas();
        panel_ = &world.createObject("Panel", &root);
        const char* roles[] = {"gas", "brake", "handbrake", "left", "right"};
        // The centres run from -800 to 0 in steps of 200 and the controls are 150 wide, so none
        // covers another.
        float x = -800;
        for (const char* r : roles) {
            auto& c = box(*panel_, r, {x, -300}, {150, 150}).addComponent<ControlButton>();
            c.setRole(r);
            controls_[r] = &c;
            x += 200;
        }
        world.frame();
    }
    // at() throws for a role the constructor did not make, so a misspelt name fails at once
    // instead of adding a null entry.
    ControlButton& control(const std::string& role) { return *controls_.at(role); }

    SceneObject* panel_ = nullptr;
    std::map<std::string, ControlButton*> controls_;
};

// Each key is checked against all the controls, so one that pressed a second control as well would
// show. A key has no travel: the value is 1 or 0.
TEST_F(DrivingKeys, EachDrivingKeyHoldsItsControlUntilLetGo) {
    const struct {
        SDL_Keycode key;
        const char* role;
    } cases[] = {{SDLK_UP, "gas"},      {SDLK_w, "gas"},     {SDLK_DOWN, "brake"},
                 {SDLK_s, "brake"},     {SDLK_LEFT, "left"}, {SDLK_a, "left"},
                 {SDLK_RIGHT, "right"}, {SDLK_d, "right"},   {SDLK_SPACE, "handbrake"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(SDL_GetKeyName(c.key));
        frameWith(keyEvent(true, c.key));
        for (const auto& [role, control] : controls_) {
            EXPECT_EQ(control->pressed(), role == c.role) << role;
            EXPECT_EQ(control->value(), role == c.role ? 1.0f : 0.0f) << role;
        }
        frameWith(keyEvent(false, c.key));
        EXPECT_FALSE(control(c.role).pressed());
    }
}

TEST_F(DrivingKeys, AKeyAndAFingerOnOnePedalKeepItDownUntilBothLetGo) {
    ControlButton& gas = control("gas");
    const glm::vec2 at = screenCentreOf(gas.object());

    // The finger goes straight to the UI and acts at once, which is why the state can be checked
    // right after pointerUp, with no frame between.
    ui.pointerDown(at);
    frameWith(keyEvent(true, SDLK_w));
    ui.pointerUp(at);
    EXPECT_TRUE(gas.pressed()) << "the key still holds it";
    frameWith(keyEvent(false, SDLK_w));
    EXPECT_FALSE(gas.pressed());

    frameWith(keyEvent(true, SDLK_w));
    ui.pointerDown(at);
    frameWith(keyEvent(false, SDLK_w));
    EXPECT_TRUE(gas.pressed()) << "the finger still holds it";
    ui.pointerUp(at);
    EXPECT_FALSE(gas.pressed());

    // Two keys for one action: one let go, the other still drives.
    frameWith(keyEvent(true, SDLK_w), keyEvent(true, SDLK_UP));
    // UP is still down, so the action must not end with the release of W.
    frameWith(keyEvent(false, SDLK_w));
    EXPECT_TRUE(gas.pressed());
    frameWith(keyEvent(false, SDLK_UP));
    EXPECT_FALSE(gas.pressed());
}

TEST_F(DrivingKeys, ControlsThatAreOffOrNotInteractableAreNotPressedByKeys) {
    ControlButton& gas = control("gas");
    frameWith(keyEvent(true, SDLK_w));
    ASSERT_TRUE(gas.pressed());

    // Hidden while the key is down (a layout change): let go at once, and
    // pressed again when it comes back with the key still down.
    panel_->setActive(false);
    // No release of W was sent. The frame itself has to notice that the control is gone and let go
    // of it.
    endFrame();
    panel_->setActive(true);
    // Read before the next frame, so this is the state left by hiding and not a new press.
    EXPECT_FALSE(gas.pressed()) << "not left pressed while it was hidden";
    endFrame();
    EXPECT_TRUE(gas.pressed());

    // The same with the component switched off while its object stays active.
    gas.setEnabled(false);
    endFrame();
    gas.setEnabled(true);
    EXPECT_FALSE(gas.pressed());

    // The group is on the panel above the controls, and the controls themselves stay enabled. W is
    // still down, yet the frame must not press gas again.
    panel_->addComponent<CanvasGroup>().interactable = false;
    endFrame();
    EXPECT_FALSE(gas.pressed());
    frameWith(keyEvent(false, SDLK_w));
}

TEST_F(DrivingKeys, ATapBetweenTwoFramesDrivesForOneFrameAndRepeatsChangeNothing) {
    ControlButton& brake = control("brake");
    // Down and up arrive within one frame. The press has to last for that frame, or a quick tap
    // would be lost; the empty frame after it lets go.
    frameWith(keyEvent(true, SDLK_s), keyEvent(false, SDLK_s));
    EXPECT_TRUE(brake.pressed());
    frameWith();
    EXPECT_FALSE(brake.pressed());

    // Repeats must not count as further presses: after three down events a single up has to let
    // go.
    frameWith(keyEvent(true, SDLK_s), keyEvent(true, SDLK_s, true), keyEvent(true, SDLK_s, true));
    frameWith(keyEvent(false, SDLK_s));
    EXPECT_FALSE(brake.pressed());
}

TEST_F(DrivingKeys, LosingTheWindowFocusLetsGoOfTheKeys) {
    frameWith(keyEvent(true, SDLK_w));
    // No key-up for W is sent. Once the focus is gone the release may go to another window, so
    // this event alone has to free the key.
    SDL_Event focus{};
    focus.type = SDL_WINDOWEVENT;
    focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    frameWith(focus);
    EXPECT_FALSE(control("gas").pressed());
}

TEST_F(DrivingKeys, TheSteeringWheelTurnsWithTheSteeringKeys) {
    SceneObject& root = *panel_->parent();
    auto& wheel = box(root, "Wheel", {600, 0}, {400, 400}).addComponent<SteeringWheel>();
    world.frame();

    frameWith(keyEvent(true, SDLK_LEFT));
    EXPECT_TRUE(wheel.pressed());
    EXPECT_EQ(wheel.value(), -1.0f);
    EXPECT_LT(wheel.angle, -150.0f) << "the picture turns too";
    EXPECT_TRUE(control("left").pressed()) << "the arrow buttons are pressed as well";

    // LEFT is still down, so D adds the other direction: -1 + 1 = 0.
    frameWith(keyEvent(true, SDLK_d));
    EXPECT_EQ(wheel.value(), 0.0f) << "both ways at once cancel out";
    // D alone is left, and the wheel goes to full right without a new press of D.
    frameWith(keyEvent(false, SDLK_LEFT));
    EXPECT_EQ(wheel.value(), 1.0f);

    frameWith(keyEvent(false, SDLK_d));
    EXPECT_FALSE(wheel.pressed());
    // The wheel turns back over several frames, so the value need not be 0 in the frame of the
    // release.
    world.frames(60);
    EXPECT_EQ(wheel.value(), 0.0f) << "let go, it returns to the centre";

    wheel.setEnabled(false);
    frameWith(keyEvent(true, SDLK_a));
    EXPECT_FALSE(wheel.pressed());
}

TEST_F(DrivingKeys, TheWheelsGripIsHeldByTheMouseAnywhereOnItAndByGasSteeringOrATrigger) {
    SceneObject& root = *panel_->parent();
    // Positions count from the middle of the 1920 by 1080 screen, so the centre of the wheel is at
    // 960 + 600 = 1560 across and 540 down, the pixel the mouse presses below.
    SceneObject& wheelObject = box(root, "Wheel", {600, 0}, {400, 400});
    auto& wheel = wheelObject.addComponent<SteeringWheel>();
    // On the same object as the wheel, so one mouse press reaches both.
    auto& grip = wheelObject.addComponent<WheelGrip>();
    world.frame();

    // The mouse pressed right at the centre, where the angle means nothing,
    // still holds the wheel; released, it lets go.
    frameWith(mouseButton(true, 1560, 540));
    EXPECT_TRUE(grip.pressed());
    EXPECT_EQ(grip.value(), 1.0f);
    EXPECT_EQ(wheel.value(), 0.0f) << "held straight ahead gives no steering";
    frameWith(mouseButton(false, 1560, 540));
    EXPECT_FALSE(grip.pressed());

    struct Case {
        const char* what;
        SDL_Event on, off;
    };
    // Each of these must hold the grip by itself. The stick at 20000 of 32767 is at about 0.61 of
    // its travel, past the dead zone of 0.2.
    const Case cases[] = {
        {"gas key", keyEvent(true, SDLK_UP), keyEvent(false, SDLK_UP)},
        {"steering key", keyEvent(true, SDLK_a), keyEvent(false, SDLK_a)},
        {"right trigger", padAxis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767),
         padAxis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0)},
        {"stick", padAxis(SDL_CONTROLLER_AXIS_LEFTX, 20000), padAxis(SDL_CONTROLLER_AXIS_LEFTX, 0)},
    };
    for (const Case& c : cases) {
        frameWith(c.on);
        EXPECT_TRUE(grip.pressed()) << c.what;
        frameWith(c.off);
        EXPECT_FALSE(grip.pressed()) << c.what;
    }

    // Switched off (the pedals drive in that layout), nothing holds it.
    grip.setEnabled(false);
    // Each of these two held the grip above; now neither may, though the same mouse press still
    // reaches the wheel.
    frameWith(mouseButton(true, 1560, 540), keyEvent(true, SDLK_UP));
    EXPECT_FALSE(grip.pressed());
    EXPECT_TRUE(wheel.pressed()) << "the wheel itself still steers";
}

// ---- game controllers ----

TEST_F(DrivingKeys, TriggersAndTheStickDriveInProportionPastTheDeadZone) {
    ControlButton& gas = control("gas");
    ControlButton& brake = control("brake");
    SceneObject& root = *panel_->parent();
    auto& wheel = box(root, "Wheel", {600, 0}, {400, 400}).addComponent<SteeringWheel>();
    world.frame();

    frameWith(padAxis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767 / 10));  // inside the dead zone
    EXPECT_FALSE(gas.pressed());
    // The travel past the dead zone is stretched over the whole range: (0.6 - 0.2) / (1 - 0.2) =
    // 0.5. So the value starts from 0 at the edge of the zone instead of jumping to 0.2.
    frameWith(padAxis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767 * 6 / 10));
    EXPECT_TRUE(gas.pressed());
    EXPECT_NEAR(gas.value(), 0.5f, 0.01f) << "0.6 of the travel is half way past a 0.2 dead zone";
    frameWith(padAxis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767));
    EXPECT_EQ(brake.value(), 1.0f);

    // The negative end of the axis is one step longer than the positive end. Divided by 32767 it
    // would come out just past -1, and the value must still be exactly -1.
    frameWith(padAxis(SDL_CONTROLLER_AXIS_LEFTX, -32768));
    EXPECT_EQ(wheel.value(), -1.0f);
    EXPECT_EQ(control("left").value(), 1.0f);
    frameWith(padAxis(SDL_CONTROLLER_AXIS_LEFTX, 32767 * 6 / 10));
    EXPECT_NEAR(wheel.value(), 0.5f, 0.01f);
    EXPECT_NEAR(control("right").value(), 0.5f, 0.01f);
    EXPECT_FALSE(control("left").pressed());
    // 1000 / 32767 is about 0.03, well inside the dead zone.
    frameWith(padAxis(SDL_CONTROLLER_AXIS_LEFTX, 1000));
    EXPECT_FALSE(wheel.pressed()) << "a stick at rest drifts a little";

    // A key and the trigger together: the stronger one counts, and either
    // alone keeps the pedal down.
    frameWith(keyEvent(true, SDLK_w));
    // The trigger is still at 0.6 and gives 0.5, so the key's 1 wins. When the key goes up the 0.5
    // must come back without a new axis event.
    EXPECT_EQ(gas.value(), 1.0f);
    frameWith(keyEvent(false, SDLK_w));
    EXPECT_NEAR(gas.value(), 0.5f, 0.01f);

    // Unplugged with the trigger down: the pedal comes up.
    SDL_Event gone{};
    gone.type = SDL_CONTROLLERDEVICEREMOVED;
    // 42 is the default id in padAxis, so this is the controller whose triggers are held. Both are
    // still down and no axis event resets them; the removal alone has to.
    gone.cdevice.which = 42;
    frameWith(gone);
    EXPECT_FALSE(gas.pressed());
    EXPECT_FALSE(brake.pressed());
}

TEST_F(DrivingKeys, APluggedInControllerIsOpenedAndItsButtonsDrive) {
    // SDL's virtual joystick goes through the real hot-plug path.
    const int index = SDL_JoystickAttachVirtual(
        SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(index, 0) << SDL_GetError();
    devices();
    // The steps of frameWith, but with the events SDL queues itself. SDL_JoystickUpdate makes SDL
    // take in the state of the virtual device, and the queue is emptied before the frame ends.
    auto pump = [this] {
        SDL_JoystickUpdate();
        SDL_Event e;
        devices().beginFrame();
        while (SDL_PollEvent(&e)) devices().handleEvent(e);
        endFrame();
    };
    pump();
    EXPECT_EQ(devices().openControllers(), 1);
    EXPECT_TRUE(logged({"game controller connected"}));

    // SDL_JoystickFromInstanceID finds only a joystick that is already open. The devices opened
    // this one during the pump, so the pointer is borrowed and is not closed here.
    SDL_Joystick* stick = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(index));
    ASSERT_NE(stick, nullptr);
    SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_B, 1);  // hand brake
    pump();
    EXPECT_TRUE(control("handbrake").pressed());

    SDL_JoystickDetachVirtual(index);
    // The button was never let go, so the removal has to release the hand brake.
    pump();
    EXPECT_EQ(devices().openControllers(), 0);
    EXPECT_FALSE(control("handbrake").pressed());
}

// ---- shortcuts ----

class Shortcuts : public InputTest {
protected:
    Shortcuts() {
        root_ = &makeCanvas();
        probe_ = &probe();
        gear_ = &button(*root_, "Gear", {-600, 0}, {150, 150}, *probe_);
        gear_->shortcut = "gear";
        SceneObject& horn = box(*root_, "Horn", {0, 0}, {150, 150});
        horn_ = &horn.addComponent<PointerEvents>();
        horn_->shortcut = "horn";
        // A press adds 1 and a release adds 100, so one total tells both counts: 101 is one press
        // and one release, and total / 100 gives the releases.
        horn_->onPress.push_back(UiCall::bind(*probe_, "Add", 1));
        horn_->onRelease.push_back(UiCall::bind(*probe_, "Add", 100));
        world.frame();
    }
    SceneObject* root_ = nullptr;
    UiProbe* probe_ = nullptr;
    Button* gear_ = nullptr;
    PointerEvents* horn_ = nullptr;
};

// The two kinds of target differ. The Button clicks when the key goes down and does nothing on
// release, while PointerEvents runs onPress on the way down and onRelease on the way up.
TEST_F(Shortcuts, AKeyClicksAButtonOnceAndHoldsPressBindingsWhileDown) {
    frameWith(keyEvent(true, SDLK_g), keyEvent(true, SDLK_g, true));
    EXPECT_EQ(probe_->pings, 1) << "one click per press, however long it is held";
    frameWith(keyEvent(false, SDLK_g));
    EXPECT_EQ(probe_->pings, 1);

    frameWith(keyEvent(true, SDLK_h));
    EXPECT_TRUE(horn_->pressed());
    EXPECT_EQ(probe_->total, 1);
    frameWith(keyEvent(false, SDLK_h));
    EXPECT_FALSE(horn_->pressed());
    EXPECT_EQ(probe_->total, 101);

    // The controller's button for the gear clicks it as well.
    frameWith(padButton(true, SDL_CONTROLLER_BUTTON_A), padButton(false, SDL_CONTROLLER_BUTTON_A));
    EXPECT_EQ(probe_->pings, 2);
}

TEST_F(Shortcuts, OnlyWhatATapCouldReachIsPressed) {
    // A panel over the controls, as the pause panel lies over the game.
    SceneObject& cover = backdrop(*root_, "Cover");
    frameWith(keyEvent(true, SDLK_g), keyEvent(false, SDLK_g), keyEvent(true, SDLK_h));
    EXPECT_EQ(probe_->pings, 0);
    EXPECT_FALSE(horn_->pressed());
    // H is let go while the cover is still up, so that no held key is left over when the controls
    // come within reach again.
    frameWith(keyEvent(false, SDLK_h));
    cover.setActive(false);

    gear_->interactable = false;
    frameWith(keyEvent(true, SDLK_g), keyEvent(false, SDLK_g));
    EXPECT_EQ(probe_->pings, 0);
    gear_->interactable = true;
    // Interactable again, so only the switched-off object can keep the click away.
    gear_->object().setActive(false);
    frameWith(keyEvent(true, SDLK_g), keyEvent(false, SDLK_g));
    EXPECT_EQ(probe_->pings, 0);
}

TEST_F(Shortcuts, EscapePressesTheTopmostOfPauseAndBack) {
    UiProbe& pauseProbe = probe("PauseProbe");
    UiProbe& backProbe = probe("BackProbe");
    button(*root_, "Pause", {800, 400}, {100, 100}, pauseProbe).shortcut = "pause";
    // Escape stands for both "pause" and "back". The panel is made after the Pause button and
    // covers it, so Resume is the one in reach; with the panel off, Pause is.
    SceneObject& panel = backdrop(*root_, "PausePanel");
    button(panel, "Resume", {0, 0}, {300, 100}, backProbe).shortcut = "back";

    frameWith(keyEvent(true, SDLK_ESCAPE), keyEvent(false, SDLK_ESCAPE));
    EXPECT_EQ(backProbe.pings, 1);
    EXPECT_EQ(pauseProbe.pings, 0);
    panel.setActive(false);
    frameWith(keyEvent(true, SDLK_ESCAPE), keyEvent(false, SDLK_ESCAPE));
    EXPECT_EQ(pauseProbe.pings, 1);
    EXPECT_EQ(backProbe.pings, 1);
}

TEST_F(Shortcuts, AFingerOnTheHornOutlastsTheKey) {
    const glm::vec2 at = screenCentreOf(horn_->object());
    frameWith(keyEvent(true, SDLK_h));
    ui.pointerDown(at);
    frameWith(keyEvent(false, SDLK_h));
    EXPECT_TRUE(horn_->pressed()) << "the finger still holds it";
    // The division drops what presses added and leaves the number of releases.
    EXPECT_EQ(probe_->total / 100, 0) << "not released under the finger";
    ui.pointerUp(at);
    EXPECT_FALSE(horn_->pressed());
    EXPECT_EQ(probe_->total / 100, 1) << "released once, when the finger lifts";
}

TEST_F(Shortcuts, ContentNamesOnlyKnownShortcuts) {
    const TypeInfo& type = *TypeRegistry::global().find("Button");
    // Set through the type registry, where an unknown name is refused with a FieldError and the
    // old value stays.
    type.set(*gear_, "shortcut", std::string("seatbelt"));
    EXPECT_EQ(gear_->shortcut, "seatbelt");
    EXPECT_THROW(type.set(*gear_, "shortcut", std::string("hron")), FieldError);
    EXPECT_EQ(gear_->shortcut, "seatbelt");
}

}  // namespace
}  // namespace rr::test

namespace rr::test {
namespace {

// The keys and the controller moving through a menu: the arrows move the
// focus while no driving control is within reach, and steer while one is.
class MenuKeys : public DrivingKeys {
protected:
    MenuKeys() {
        SceneObject& root = canvas().object();
        menu_ = &world.createObject("Menu", &root);
        // Left and Right count in one probe and Back in another, so confirming can be told from
        // going back.
        left_ = &button(*menu_, "Left", {-300, 200}, {200, 100}, probe_);
        right_ = &button(*menu_, "Right", {300, 200}, {200, 100}, probe_);
        back_ = &button(*menu_, "Back", {0, 400}, {200, 100}, backs_);
        back_->shortcut = "back";
        // Makes Left the button that gets the focus when a key first asks for it; both menu tests
        // start from that.
        left_->focusFirst = true;
    }
    SceneObject* menu_ = nullptr;
    // References are bound before the constructor body runs, which hands them to the buttons.
    UiProbe& probe_ = probe("Presses");
    UiProbe& backs_ = probe("Backs");
    Button* left_ = nullptr;
    Button* right_ = nullptr;
    Button* back_ = nullptr;
};

TEST_F(MenuKeys, ArrowsMoveTheFocusOnlyWhileNoDrivingControlIsWithinReach) {
    frameWith(keyEvent(true, SDLK_RIGHT), keyEvent(false, SDLK_RIGHT));
    EXPECT_EQ(ui.focus().focused(), nullptr) << "the pedals are on screen: the arrows steer";
    // A panel over the pedals (a pause or result panel) takes them out of reach.
    box(canvas().object(), "Cover", {0, -300}, {1920, 300});
    // The same key as before, now with the pedals covered. While nothing has the focus, the first
    // arrow only shows it on Left and does not move on to Right.
    frameWith(keyEvent(true, SDLK_RIGHT), keyEvent(false, SDLK_RIGHT));
    EXPECT_EQ(ui.focus().focused(), left_) << "the first key shows the focus";
    // D steers right like the arrow, so it moves the focus right as well.
    frameWith(keyEvent(true, SDLK_d), keyEvent(false, SDLK_d));
    EXPECT_EQ(ui.focus().focused(), right_);
    frameWith(keyEvent(true, SDLK_RETURN), keyEvent(false, SDLK_RETURN));
    EXPECT_EQ(probe_.pings, 1);
    // Escape reaches Back through its shortcut, although the focus is on Right.
    frameWith(keyEvent(true, SDLK_ESCAPE), keyEvent(false, SDLK_ESCAPE));
    EXPECT_EQ(backs_.pings, 1);
}

TEST_F(MenuKeys, TheControllersDpadAButtonAndBButtonWorkTheMenu) {
    // The cover spans the full width and y from -450 to -150. It hides the pedals at -300 and
    // leaves the menu at 200 and 400 free.
    box(canvas().object(), "Cover", {0, -300}, {1920, 300});
    // This press only shows the focus on Left. Without it the press to the right would do that and
    // would not reach Right.
    frameWith(padButton(true, SDL_CONTROLLER_BUTTON_DPAD_DOWN), padButton(false, SDL_CONTROLLER_BUTTON_DPAD_DOWN));
    frameWith(padButton(true, SDL_CONTROLLER_BUTTON_DPAD_RIGHT), padButton(false, SDL_CONTROLLER_BUTTON_DPAD_RIGHT));
    EXPECT_EQ(ui.focus().focused(), right_);
    frameWith(padButton(true, SDL_CONTROLLER_BUTTON_A), padButton(false, SDL_CONTROLLER_BUTTON_A));
    EXPECT_EQ(probe_.pings, 1);
    // B is the hand brake while driving; with that control covered it presses Back.
    frameWith(padButton(true, SDL_CONTROLLER_BUTTON_B), padButton(false, SDL_CONTROLLER_BUTTON_B));
    EXPECT_EQ(backs_.pings, 1);
}

// ---- the held axis ----

TEST_F(InputTest, TheSteeringKeysAndTheStickHoldTheHorizontalAxis) {
    // No canvas or control is made here: the axis comes from what the devices hold, not from
    // something on screen.
    frameWith(keyEvent(true, SDLK_RIGHT));
    EXPECT_EQ(ui.axis("Horizontal"), 1.0f);
    world.frame();
    EXPECT_EQ(ui.axis("Horizontal"), 1.0f) << "held, it stays from frame to frame";
    // RIGHT is still down, so the two keys give 1 - 1 = 0, and letting RIGHT go leaves A alone at
    // -1.
    frameWith(keyEvent(true, SDLK_a));
    EXPECT_EQ(ui.axis("Horizontal"), 0.0f) << "both ways at once cancel";
    frameWith(keyEvent(false, SDLK_RIGHT));
    EXPECT_EQ(ui.axis("Horizontal"), -1.0f);
    frameWith(keyEvent(false, SDLK_a));
    EXPECT_EQ(ui.axis("Horizontal"), 0.0f);

    frameWith(padAxis(SDL_CONTROLLER_AXIS_LEFTX, 32767 * 6 / 10));
    EXPECT_NEAR(ui.axis("Horizontal"), 0.5f, 0.01f) << "half way past the dead zone";
    frameWith(padAxis(SDL_CONTROLLER_AXIS_LEFTX, -1000));
    EXPECT_EQ(ui.axis("Horizontal"), 0.0f) << "a stick at rest drifts a little";
    frameWith(padAxis(SDL_CONTROLLER_AXIS_LEFTX, -32768));
    EXPECT_EQ(ui.axis("Horizontal"), -1.0f);

    // The window loses the focus, or the devices go: nothing is held.
    SDL_Event lost{};
    lost.type = SDL_WINDOWEVENT;
    lost.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    // The order within the frame matters: the stick goes back to rest and D goes down first, so
    // that there is a held key for the focus loss to release.
    frameWith(padAxis(SDL_CONTROLLER_AXIS_LEFTX, 0), keyEvent(true, SDLK_d), lost);
    EXPECT_EQ(ui.axis("Horizontal"), 0.0f);
    frameWith(keyEvent(true, SDLK_RIGHT));
    // RIGHT is still down and no frame follows, so the destruction of the devices must itself take
    // their part out of the axis. The fixture's destructor resets the pointer again, which does
    // nothing when it is empty.
    devices_.reset();
    EXPECT_EQ(ui.axis("Horizontal"), 0.0f);
}

}  // namespace
}  // namespace rr::test
