// The driving screen's controls: indicator and hazard blinking, horn, seat
// belt, gears and highlights, the control and gear modes, the signal display,
// the notification panel and the hand layouts.

#include <gtest/gtest.h>

#include "DrivingFixture.h"
#include "game/driving/TFShiftHand.h"

namespace rr {
namespace {

// Counts how often its object was switched on.
struct EnableCounter : Component {
    // Tells a panel that was switched off and on again from one that simply stayed on, which its
    // active state alone cannot show.
    int enables = 0;
    void onEnable() override { ++enables; }
};

// Works the controls of a level that is already running and reads the result from pictures, texts,
// the score and the car. SetUp starts the level first, because the sprites are set on its manager.
// Each sprite gets its own path, and the helpers use that path to tell which state a picture
// shows. Blinking is measured by stepping frames with phases(), whose list then goes to
// expectBlinking() or alwaysDark().
class GameplayManagerControlsTest : public test::DrivingFixture {
protected:
    void SetUp() override {
        DrivingFixture::SetUp();
        startLevel();
        GameplayManager& g = gm();
        g.indicatorBlueSprite = SpriteHandle{"ui/indicatorBlue"};
        g.indicatorOrangeSprite = SpriteHandle{"ui/indicatorOrange"};
        g.hazardRedSprite = SpriteHandle{"ui/hazardRed"};
        g.hazardOrangeSprite = SpriteHandle{"ui/hazardOrange"};
        g.seatBeltRed = SpriteHandle{"ui/seatBeltRed"};
        g.seatBeltBlue = SpriteHandle{"ui/seatBeltBlue"};
    }

public:
    std::string picture(const char* path) { return comp<Image>(path).sprite.path; }
    enum Which { kLeft, kRight, kHazard };
    // Orange is the lit state for all three; blue, red or any other picture counts as dark. The
    // indicators change a child picture, while the hazard light changes the button's own image.
    bool lit(Which which) {
        const char* path = which == kLeft    ? "Canvas/ControllerPanel/LeftIndicatorBtn/Picture"
                           : which == kRight ? "Canvas/ControllerPanel/RightIndicatorBtn/Picture"
                                             : "Canvas/ControllerPanel/HazardBtn";
        const std::string p = picture(path);
        return p == "ui/indicatorOrange" || p == "ui/hazardOrange";
    }
    // How the picture changes over `seconds` from now, frame by frame: its
    // state now, then each phase that ended, lit or dark, with its length.
    struct Phase {
        bool lit;
        double seconds;
    };
    // The first entry is the starting state with length 0, and a phase still running at the end is
    // left out. A list of size n therefore holds n - 1 finished phases. The first of these is
    // timed from the call, so it has full length only if the call falls on a switch of the
    // picture.
    std::vector<Phase> phases(Which which, double seconds) {
        std::vector<Phase> out;
        bool state = lit(which);
        double since = world().time().time;
        const double end = since + seconds;
        out.push_back({state, 0.0});
        while (world().time().time < end) {
            world().frame(kStep);
            if (lit(which) == state) continue;
            const double now = world().time().time;
            out.push_back({state, now - since});
            state = !state;
            since = now;
        }
        return out;
    }
    // Half a second lit, half dark, starting with `firstLit`; waits end on
    // frame boundaries, so a phase may run a frame or two long.
    static void expectBlinking(const std::vector<Phase>& seen, bool firstLit, size_t atLeast) {
        // The extra one is the starting entry. Stopping here also keeps seen[0] from being read on
        // an empty list.
        ASSERT_GE(seen.size(), atLeast + 1);
        EXPECT_EQ(seen[0].lit, firstLit);
        for (size_t i = 1; i < seen.size(); ++i) {
            // Entry 1 is the phase that was running at the start, so odd entries share the
            // starting state and even ones have the opposite. With firstLit true, entry 1 is lit
            // and entry 2 is dark.
            EXPECT_EQ(seen[i].lit, (i % 2 == 1) == firstLit) << "phase " << i;
            EXPECT_NEAR(seen[i].seconds, 0.5, 0.04) << "phase " << i;
        }
    }
    static bool alwaysDark(const std::vector<Phase>& seen) {
        // A single entry means that the picture never changed during the whole time.
        return seen.size() == 1 && !seen[0].lit;
    }
    // Puts the zone in the player's list by hand, at a far position, so the horn test depends on
    // the listed names and not on driving into a trigger.
    void zoneInList(const std::string& name) {
        SceneObject& o = world().createObject(name);
        o.setPosition({500.0f, 0.0f, 500.0f});
        auto& box = o.addComponent<BoxCollider>();
        box.isTrigger = true;
        player().signColliders.push_back(Ref<Collider>(&box));
    }
};

TEST_F(GameplayManagerControlsTest, IndicatorBlinksWithAOneSecondPeriodUntilSwitchedOff) {
    gm().Indicators(1);
    EXPECT_TRUE(gm().leftIn);
    expectBlinking(phases(kLeft, 3.0), true, 5);
    EXPECT_FALSE(lit(kRight));

    // Tapping right switches left off: its picture is dark within a second.
    gm().Indicators(2);
    EXPECT_FALSE(gm().leftIn);
    EXPECT_TRUE(gm().rightIn);
    // The flag drops at once, but the sequence may still be in the middle of a cycle. One full
    // period lets it end before the picture is watched.
    advanceGame(1.0);
    EXPECT_TRUE(alwaysDark(phases(kLeft, 2.0)));
    EXPECT_TRUE(gm().rightIn);
    // Right was switched on three seconds earlier, a whole number of periods, so the measurement
    // starts at a switch. The starting state is read from the picture because that switch may land
    // a frame to either side.
    expectBlinking(phases(kRight, 2.0), lit(kRight), 3);
}

TEST_F(GameplayManagerControlsTest, TwoTapsWithinASecondLeaveTheIndicatorOff) {
    gm().Indicators(1);
    // The second tap falls inside the first lit half second, so the running sequence has to notice
    // the change when it next wakes.
    advanceGame(0.3);
    gm().Indicators(1);
    EXPECT_FALSE(gm().leftIn);
    advanceGame(1.0);
    EXPECT_TRUE(alwaysDark(phases(kLeft, 2.0)));
}

// Two sequences write the same picture, each lit half a second per second, so
// the picture still blinks at that rate; switching off must end both.
TEST_F(GameplayManagerControlsTest, ThreeTapsKeepBlinkingAndAFourthEndsBothSequences) {
    gm().Indicators(1);
    advanceGame(0.6);
    // Off and on again without a frame between them: the first sequence never sees the flag off
    // and carries on beside the new one.
    gm().Indicators(1);
    gm().Indicators(1);
    EXPECT_TRUE(gm().leftIn);
    // The new sequence began at 0.6 seconds, so at 1.1 it makes its first switch and the measured
    // phases start at full length.
    advanceGame(0.5);
    expectBlinking(phases(kLeft, 3.0), lit(kLeft), 4);
    gm().Indicators(1);
    EXPECT_FALSE(gm().leftIn);
    advanceGame(1.0);
    EXPECT_TRUE(alwaysDark(phases(kLeft, 3.0)));
}

TEST_F(GameplayManagerControlsTest, HazardBlinksAndSwitchesTheIndicatorsOff) {
    gm().Indicators(1);
    // Switching the hazard light on clears a running indicator, so the two are not on together.
    gm().Indicators(3);
    EXPECT_TRUE(gm().hazard);
    EXPECT_FALSE(gm().leftIn);
    EXPECT_FALSE(gm().rightIn);
    // The first half second keeps the (red) picture.
    expectBlinking(phases(kHazard, 3.0), false, 5);
    gm().Indicators(3);
    EXPECT_FALSE(gm().hazard);
    advanceGame(1.0);
    EXPECT_TRUE(alwaysDark(phases(kHazard, 2.0)));
    EXPECT_EQ(picture("Canvas/ControllerPanel/HazardBtn"), "ui/hazardRed");
    // A value outside 1 to 3 switches nothing on.
    gm().Indicators(9);
    EXPECT_FALSE(gm().hazard || gm().leftIn || gm().rightIn);
}

TEST_F(GameplayManagerControlsTest, HornCostsOnlyInsideANoHornZoneAndEveryTime) {
    // With no zone in the list the horn is free and leaves hornPressed unset.
    gm().hornFun();
    EXPECT_EQ(gm().gameCurrentScore, 0);
    EXPECT_FALSE(gm().hornPressed);

    // The other sign goes in first, so the no-horn zone has to be found behind an entry that does
    // not match.
    zoneInList("stop");
    zoneInList("no_horn");
    gm().hornFun();
    gm().hornFun();
    // Two presses in the same zone cost twice; the first charge does not block the second.
    EXPECT_EQ(gm().gameCurrentScore, -2 * rulePenalty(14));
    EXPECT_TRUE(gm().hornPressed);
    EXPECT_EQ(comp<Text>("Canvas/RuleFollowPanel/Text").text, ruleName(14) + " Sign not Followed");

    gm().HornPointerDown();
    EXPECT_TRUE(comp<Image>("Canvas/ControllerPanel/HornBtn").enabled());
    gm().HornPointerUp();
    EXPECT_FALSE(comp<Image>("Canvas/ControllerPanel/HornBtn").enabled());
}

TEST_F(GameplayManagerControlsTest, SeatBeltFastenUnfastenFastenGivesCreditChargeCredit) {
    const std::string beltText = "Canvas/RuleFollowPanel/Text";
    struct Step {
        bool fastened;
        int score;
        std::string text;
        const char* sprite;
    };
    const int s = ruleScore(21), p = rulePenalty(21);
    // The score adds up over the steps: s, then s - p, then 2s - p. Fastening again earns the
    // credit again, so the rule is not settled after its first use.
    const Step steps[] = {{true, s, ruleName(21) + " is Fasten", "ui/seatBeltBlue"},
                          {false, s - p, ruleName(21) + " is not Fasten", "ui/seatBeltRed"},
                          {true, 2 * s - p, ruleName(21) + " is Fasten", "ui/seatBeltBlue"}};
    for (const Step& step : steps) {
        gm().SeatBeltFun();
        EXPECT_EQ(gm().seatBeltBool, step.fastened);
        EXPECT_EQ(gm().gameCurrentScore, step.score);
        EXPECT_FALSE(gm().RulesFollowed) << "fastening closes its own credit";
        EXPECT_EQ(comp<Text>(beltText).text, step.text);
        // The button's own image is on only while the belt is fastened, whereas the child picture
        // is swapped between blue and red.
        EXPECT_EQ(comp<Image>("Canvas/ControllerPanel/SeatBelt").enabled(), step.fastened);
        EXPECT_EQ(picture("Canvas/ControllerPanel/SeatBelt/Picture"), step.sprite);
    }
}

TEST_F(GameplayManagerControlsTest, GearButtonsFollowTheGearAndTheGearMode) {
    struct Case {
        int gear;      // GearSettings argument
        int autoGear;  // stored "AutoGear"
        bool up, down, semiAutomatic;
    };
    // With AutoGear 0 the car is semi-automatic and one button shows: up for gear 0, down for gear
    // 1. AutoGear 1 hides both. AutoGear 2 in gear 1 shows down but leaves the car's flag off.
    const Case cases[] = {
        {0, 0, true, false, true},   {1, 0, false, true, true},  {0, 1, false, false, false},
        {1, 1, false, false, false}, {1, 2, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "gear " << c.gear << " AutoGear " << c.autoGear);
        // Reset for each row, so a true flag has to come from this row's calls and not from the
        // row before.
        car().semiAutomatic = false;
        gm().GearSettings(c.gear);
        EXPECT_EQ(gm().gearBool, c.gear == 0);
        // Must be stored before ControlsSettings(), which applies the stored mode to the buttons
        // and the car.
        store().setInt(keys::kAutoGear, c.autoGear);
        // Hidden first, to show that ControlsSettings() brings the panel back by itself.
        obj("Canvas/ControllerPanel").setActive(false);
        gm().ControlsSettings();
        EXPECT_TRUE(active("Canvas/ControllerPanel"));
        EXPECT_EQ(active("Canvas/ControllerPanel/GearUp"), c.up);
        EXPECT_EQ(active("Canvas/ControllerPanel/GearDown"), c.down);
        EXPECT_EQ(car().semiAutomatic, c.semiAutomatic);
    }
}

TEST_F(GameplayManagerControlsTest, ControlTypeFollowsTheStoredChoice) {
    // Only 1 selects the buttons; 0 gives the steering wheel just as 2 does.
    const std::pair<int, MobileControlType> cases[] = {{1, MobileControlType::Buttons},
                                                       {2, MobileControlType::SteeringWheel},
                                                       {0, MobileControlType::SteeringWheel}};
    for (auto [stored, type] : cases) {
        store().setInt(keys::kControlSettings, stored);
        gm().ControlsSettings();
        EXPECT_EQ(car().mobileControlType, static_cast<int32_t>(type)) << stored;
    }
}

TEST_F(GameplayManagerControlsTest, HighlightsTakeTheGearsPictureAndColour) {
    GameplayManager& g = gm();
    // Gear 1 turns the highlights red and gear 0 turns them blue. The three highlighters swap
    // their sprite, while the speedometer and the speed text change colour.
    gm().GearSettings(1);
    for (Image* i :
         {g.steeringWheel.get(), g.leftTurnHighlighter.get(), g.rightTurnHighlighter.get()})
        EXPECT_EQ(i->sprite.path, "ui/highlightRed") << i->object().name();
    EXPECT_EQ(comp<Image>("Canvas/Speedometer").color, g.red);
    EXPECT_EQ(comp<Text>("Canvas/KmhSpeed").color, g.red);
    gm().HighlighterColor(4);
    EXPECT_EQ(comp<Image>("Canvas/Speedometer").color, g.red) << "other values change nothing";
    gm().GearSettings(0);
    EXPECT_EQ(g.steeringWheel->sprite.path, "ui/highlightBlue");
    EXPECT_EQ(comp<Text>("Canvas/KmhSpeed").color, g.blue);
}

TEST_F(GameplayManagerControlsTest, PressedLooksOfTheSteeringAndPedals) {
    GameplayManager& g = gm();
    // Four different paths, so a mix-up between the pedals or between pressed and released would
    // show.
    g.acceleratorBtnPressed = SpriteHandle{"ui/gasDown"};
    g.acceleratorBtnUnpressed = SpriteHandle{"ui/gasUp"};
    g.breakBtnPressed = SpriteHandle{"ui/brakeDown"};
    g.breakBtnUnpressed = SpriteHandle{"ui/brakeUp"};
    g.AcceleratorPointerDOWN();
    g.BreakPointerDOWN();
    EXPECT_EQ(g.acceleratorBtn->sprite.path, "ui/gasDown");
    EXPECT_EQ(g.breakBtn->sprite.path, "ui/brakeDown");
    g.AcceleratorPointerUP();
    g.BreakPointerUP();
    EXPECT_EQ(g.acceleratorBtn->sprite.path, "ui/gasUp");
    EXPECT_EQ(g.breakBtn->sprite.path, "ui/brakeUp");
    // All three are hidden first, so the later checks show which calls switch a highlighter on. 1
    // does; 7 leaves it hidden.
    g.LeftTurnPointer(0);
    g.RightTurnPointer(0);
    g.SteeringPointerUp();
    EXPECT_FALSE(g.leftTurnHighlighter->enabled() || g.rightTurnHighlighter->enabled() ||
                 g.steeringWheel->enabled());
    g.LeftTurnPointer(1);
    g.RightTurnPointer(7);
    g.SteeringPointerDown();
    EXPECT_TRUE(g.leftTurnHighlighter->enabled());
    EXPECT_FALSE(g.rightTurnHighlighter->enabled());
    EXPECT_TRUE(g.steeringWheel->enabled());
}

TEST_F(GameplayManagerControlsTest, SignalDisplayShowsOneLampOrNone) {
    const char* lamps[] = {"Canvas/SignalPanel/Red", "Canvas/SignalPanel/Yellow",
                           "Canvas/SignalPanel/Green"};
    // The values run without a reset between them, so each call has to put out the lamp of the one
    // before. 3 and -1 match no lamp, yet the panel itself still shows.
    for (int value : {2, 0, 1, 3, -1}) {
        gm().ShowSignalUI(value);
        EXPECT_TRUE(active("Canvas/SignalPanel")) << value;
        for (int i = 0; i < 3; ++i) EXPECT_EQ(active(lamps[i]), i == value) << value << " " << i;
    }
    gm().ShowSignalUI(2);
    gm().HideSignalUI();
    EXPECT_FALSE(obj("Canvas/SignalPanel").activeSelf());
    // Reads each lamp's own switch, so the check cannot pass merely because the panel around the
    // lamps is off.
    for (const char* lamp : lamps) EXPECT_FALSE(obj(lamp).activeSelf()) << lamp;
}

TEST_F(GameplayManagerControlsTest, NotifyPanelRestartsEvenWhenShowing) {
    auto& counter = obj("Canvas/NotifyPanel").addComponent<EnableCounter>();
    gm().SetNotifyPanel();
    EXPECT_TRUE(active("Canvas/NotifyPanel"));
    // Exactly 1 also shows that the panel was hidden before the call and that adding the counter
    // did not count.
    EXPECT_EQ(counter.enables, 1);
    // The panel is already showing, so the count reaches 2 only if the call switches it off and on
    // again.
    gm().SetNotifyPanel();
    EXPECT_TRUE(active("Canvas/NotifyPanel"));
    EXPECT_EQ(counter.enables, 2);

    NotificationScript& n = comp<NotificationScript>("Canvas/NotifyPanel");
    n.CloseAllNotifications();
    EXPECT_FALSE(active("Canvas/NotifyPanel/Text"));
    n.ShowNotifications();
    EXPECT_TRUE(active("Canvas/NotifyPanel/Text"));
}

TEST_F(GameplayManagerControlsTest, HandLayoutShowsOneArrangement) {
    SceneObject& host = world().createObject("Layouts");
    auto& shift = host.addComponent<TFShiftHand>();
    shift.rightHandObjects = &world().createObject("Right", &host);
    shift.leftHandObjects = &world().createObject("Left", &host);
    shift.rightHand(false);
    EXPECT_FALSE(shift.rightHandObjects->activeSelf());
    EXPECT_TRUE(shift.leftHandObjects->activeSelf());
    // Calls the method by name through the type registry, with the integer 1 standing for true,
    // and expects the same result as a direct call.
    TypeRegistry::global().of(shift)->call(shift, "rightHand", 1);
    EXPECT_TRUE(shift.rightHandObjects->activeSelf());
    EXPECT_FALSE(shift.leftHandObjects->activeSelf());
}

}  // namespace
}  // namespace rr
