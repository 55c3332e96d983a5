// The parking controller on the real parking scene: set-up, the controls of
// each mode, the per-frame brake rules, pause, the fly-over, hits and
// chances, the end of a level and the ways on.

#include <gtest/gtest.h>

#include "ParkingFixture.h"
#include "engine/anim/Animator.h"
#include "engine/audio/AudioSource.h"
#include "engine/camera/CameraRegistry.h"
#include "engine/camera/FollowCamera.h"
#include "engine/core/Log.h"
#include "engine/input/PressControl.h"
#include "engine/path/PathFollower.h"
#include "engine/render/MeshRenderer.h"
#include "engine/ui/Image.h"
#include "engine/ui/SteeringWheel.h"
#include "engine/ui/Text.h"
#include "game/panels/CompletePanelScript.h"
#include "game/parking/IconData.h"
#include "game/parking/ParkingGate.h"

namespace rr {
namespace {

// Adds shortcuts to the parking fixture. They look objects up by path on every call, so they stay
// valid when a test loads the scene again.
class ParkingManagerTest : public test::ParkingFixture {
protected:
    // The path must name an object that carries a PressControl. An unknown path throws in obj(),
    // but the component itself is not checked.
    PressControl& control(const std::string& path) {
        return *obj(path).getComponent<PressControl>();
    }
    // Reads the first material of the floor's surface; at(0) throws if the renderer has none.
    std::string floorLook() {
        return obj("Floor/Surface").getComponent<MeshRenderer>()->materials.at(0).path;
    }
    // Hands the car over, skipping the fly-over.
    void drive() {
        // Needed on level 1 of mode 2, where the fly-over keeps the game paused. Level 2 has none,
        // and the call is harmless there. The short advance lets the per-frame rules run once the
        // car is handed over.
        pm().skipTut();
        advance(0.1f);
    }
};

// ---- set-up ----

TEST_F(ParkingManagerTest, SetUpInOrderLoadsTheLevelAndSpawnsTheStoredCarInEitherMode) {
    struct Case {
        int mode;
        int level;
        const char* event;
    };
    // The mode decides which level key startScene writes and which prefix the start event gets:
    // "parkingMode" for 2, "steeringMode" for 3. The levels differ as well, so reading the wrong
    // key would show.
    for (const Case c : {Case{2, 1, "parkingMode_1_start"}, Case{3, 2, "steeringMode_2_start"}}) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        // beforeLoad runs after the mode, level and car keys are written but before the scene
        // loads, so the set-up already sees the value. Index 2 is the "loading/junction" picture
        // checked below.
        beforeLoad = [](Store& s) { s.setInt(keys::kLoadingScreen, 2); };
        startScene(c.mode, c.level, 1);
        EXPECT_EQ(world().timeScale(), 1.0f);
        EXPECT_EQ(pm().currentLevel, c.level);
        EXPECT_EQ(pm().lvlNoTxt->text, std::to_string(c.level));
        EXPECT_EQ(eventNames().back(), c.event);
        EXPECT_TRUE(logged({"Current Level : " + std::to_string(c.level)}));
        // The loading picture is the stored one, and it goes 0.5 s after the level starts.
        EXPECT_EQ(obj("Canvas/Panels/LoadingPanel/Picture").getComponent<Image>()->sprite.path,
                  "loading/junction");
        // Car 1 at the level's spawn point, wired to this controller and level.
        SceneObject& spawn = obj("Levels/Level" + std::to_string(c.level) + "/Spawnpoint");
        EXPECT_EQ(carObject().name(), "Compact");
        // The tolerance is there because startScene has already run three frames, in which the car
        // may settle on its wheels.
        EXPECT_NEAR(glm::distance(carObject().position(), spawn.position()), 0.0f, 0.05f);
        EXPECT_EQ(player().pm.get(), &pm());
        EXPECT_EQ(pm().pls->player.get(), &player());
        EXPECT_EQ(CameraRegistry::active(world()), pm().camScript.get());
        for (const char* off :
             {"Canvas/Panels/PausePanel", "Canvas/Panels/CompletePanel", "Canvas/Panels/FailPanel"})
            EXPECT_FALSE(active(off)) << off;
        // Of the two cases only mode 2 on level 1 has a fly-over.
        if (c.mode == 2) {
            // The fly-over runs: nothing of the drive shows yet.
            EXPECT_FALSE(active("Canvas/SkipBtn"));
            EXPECT_FALSE(active("Canvas/Controls"));
        }
        // The panel's half second counts from the level's start, which the frames run by
        // startScene have already passed, so another 0.5 s is enough.
        advance(0.5f);
        EXPECT_FALSE(active("Canvas/Panels/LoadingPanel"));
        stop();
    }
}

TEST_F(ParkingManagerTest, TheFloorTakesTheLookOfTheLevelNumberModSeven) {
    startScene(2, 1);
    struct Case {
        int mode;
        int stored;
        const char* look;
    };
    // The expected look is the remainder by seven: 9 gives 2, 14 gives 0 and 20 gives 6. Such
    // numbers lie beyond the scene's two levels, but SetEnviornment reads the mode and level from
    // the store and not from currentLevel, so no reload is needed.
    const Case cases[] = {{2, 9, "parking/floor_2"},
                          {2, 14, "parking/floor_0"},
                          {3, 14, "parking/floor_0"},
                          {3, 20, "parking/floor_6"}};
    for (const Case& c : cases) {
        store().setInt(keys::kMode, c.mode);
        store().setInt(c.mode == 3 ? keys::kCurrentSteeringLevel : keys::kCurrentParkingLevel,
                       c.stored);
        pm().SetEnviornment();
        EXPECT_EQ(floorLook(), c.look) << "mode " << c.mode << ", level " << c.stored;
        EXPECT_EQ(obj("Floor/Apron").getComponent<MeshRenderer>()->materials.at(0).path, c.look);
    }
    // A list too short for the look leaves the floor as it is, with a log line.
    pm().floorTextures.resize(3);
    // Three textures leave indexes 0 to 2, and 5 mod 7 is 5, past the end. The stored mode is
    // still 3 from the last case, so the steering key is the one read, and the look that must
    // survive is that case's floor_6.
    store().setInt(keys::kCurrentSteeringLevel, 5);
    pm().SetEnviornment();
    EXPECT_EQ(floorLook(), "parking/floor_6");
    EXPECT_TRUE(logged({"floor look 5"}, LogLevel::Warning));
}

TEST_F(ParkingManagerTest, DamagedStoredIndexesPlayLevelOneAndCarZero) {
    struct Case {
        int mode;
        int level;
        int car;
    };
    // Levels below 1 and above the last fall back to 1. With two cars the valid indexes are 0 and
    // 1, so 2 is the first one past the end, while 7 and -1 lie further out on either side.
    for (const Case c : {Case{2, 0, 7}, Case{2, 99, -1}, Case{3, -4, 2}}) {
        SCOPED_TRACE("level " + std::to_string(c.level) + ", car " + std::to_string(c.car));
        startScene(c.mode, c.level, c.car);
        EXPECT_EQ(pm().currentLevel, 1);
        // The level's objects belong to a scene of their own, so its name shows which level was
        // really loaded, apart from the number in currentLevel.
        EXPECT_EQ(level().object().scene()->name, "parking/TestYard");
        EXPECT_EQ(carObject().name(), "Sedan");
        EXPECT_TRUE(logged({"is not a level"}, LogLevel::Warning));
        EXPECT_TRUE(logged({"is not one of the 2 cars"}, LogLevel::Warning));
        stop();
    }
}

// ---- controls ----

TEST_F(ParkingManagerTest, EachModeAndGearSettingGetsItsControls) {
    struct Case {
        int mode;
        int controls;  // "ControlSettings"
        int autoGear;
        MobileControlType type;
        bool semiAutomatic;
        bool wheelIsGas;
        bool gearShown;
        bool pedalsShown;
    };
    // In mode 2 the stored settings count: "ControlSettings" picks buttons (1) or the wheel (2),
    // and "AutoGear" 1 turns semiAutomatic off and hides the gear buttons. Mode 3 overrides both:
    // the last row stores buttons and automatic gears, yet gets the wheel, semi-automatic gears
    // and no pedal pictures.
    const Case cases[] = {
        {2, 1, 0, MobileControlType::Buttons, true, false, true, true},
        {2, 2, 0, MobileControlType::SteeringWheel, true, false, true, true},
        {2, 1, 1, MobileControlType::Buttons, false, false, false, true},
        // The steering mode always shows one gear button, whatever "AutoGear" says.
        {3, 1, 1, MobileControlType::SteeringWheel, true, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode << ", controls " << c.controls
                                          << ", autoGear " << c.autoGear);
        beforeLoad = [&](Store& s) {
            s.setInt(keys::kControlSettings, c.controls);
            s.setInt(keys::kAutoGear, c.autoGear);
        };
        startScene(c.mode, 2);  // no fly-over: the controls come at once
        EXPECT_TRUE(active("Canvas/Controls"));
        EXPECT_EQ(car().mobileControlType, static_cast<int32_t>(c.type));
        EXPECT_EQ(car().semiAutomatic, c.semiAutomatic);
        // The brake input is the same control in every row, even where its picture is hidden,
        // because in the steering mode the controller presses it itself.
        EXPECT_EQ(car().brakeInput.get(), &control("Canvas/Controls/Brake"));
        PressControl& grip = *obj("Canvas/Controls/SteeringWheel").getComponent<WheelGrip>();
        // In the steering mode the grip on the wheel takes the place of the gas pedal, so holding
        // the wheel is what drives the car.
        EXPECT_EQ(car().gasInput.get(), c.wheelIsGas ? &grip : &control("Canvas/Controls/Gas"));
        // Either button will do, since which of the two is visible depends on the gear chosen at
        // the moment.
        EXPECT_EQ(active("Canvas/Controls/GearUp") || active("Canvas/Controls/GearDown"),
                  c.gearShown);
        EXPECT_EQ(active("Canvas/Controls/Gas/Picture"), c.pedalsShown);
        EXPECT_EQ(active("Canvas/Controls/Brake/Picture"), c.pedalsShown);
        EXPECT_EQ(active("Canvas/BtnPanel"), c.mode == 3);
        // With the wheel in mode 2 the gas pedal drives, so the grip is switched off and the wheel
        // does nothing but steer.
        if (c.mode == 2 && c.controls == 2) {
            EXPECT_FALSE(grip.enabled());
        }
        stop();
    }
}

TEST_F(ParkingManagerTest, GearButtonsAndGlowsFollowTheHandlers) {
    startScene(2, 2);
    // 1 clears gearBool, shows GearDown in place of GearUp and turns the glow red; 0 undoes all
    // three and makes it blue. A different highlighter is looked at each time, as the colour
    // applies to more than one.
    pm().GearSettings(1);
    EXPECT_FALSE(pm().gearBool);
    EXPECT_FALSE(active("Canvas/Controls/GearUp"));
    EXPECT_TRUE(active("Canvas/Controls/GearDown"));
    EXPECT_EQ(pm().steeringWheelHighlighter->sprite.path, "controls/highlight_red");
    pm().GearSettings(0);
    EXPECT_TRUE(active("Canvas/Controls/GearUp"));
    EXPECT_EQ(pm().leftTurnHighlighter->sprite.path, "controls/highlight_blue");
    pm().GearSettings(5);  // only the glow colour, and 5 is none
    EXPECT_TRUE(pm().gearBool);

    SceneObject& glow = obj("Canvas/Controls/SteerLeft/Highlight");
    pm().LeftTurnPointer(1);
    EXPECT_TRUE(glow.activeSelf());
    // 1 lights the glow and 0 puts it out, while other numbers leave it as it is. The glow is on
    // when 7 is sent, so a handler that treated unknown values as "off" would fail here.
    pm().LeftTurnPointer(7);
    EXPECT_TRUE(glow.activeSelf());
    pm().LeftTurnPointer(0);
    EXPECT_FALSE(glow.activeSelf());

    pm().AcceleratorPointerDOWN();
    EXPECT_EQ(obj("Canvas/Controls/Gas/Picture").getComponent<Image>()->sprite.path,
              "controls/gas_pressed");
    // Down and up together must bring back the normal picture; the gas pedal above shows the
    // pressed one.
    pm().BreakPointerDOWN();
    pm().BreakPointerUP();
    EXPECT_EQ(obj("Canvas/Controls/Brake/Picture").getComponent<Image>()->sprite.path,
              "controls/brake");
}

TEST_F(ParkingManagerTest, InTheSteeringModeLettingGoOfTheWheelBrakesAndHoldingItDrives) {
    startScene(3, 2);
    // No finger touches this control anywhere in the test, so pressed() reports what the
    // controller's per-frame rule has done to it.
    PressControl& brake = control("Canvas/Controls/Brake");
    advance(0.5f);
    EXPECT_TRUE(brake.pressed()) << "the wheel untouched";
    EXPECT_LT(std::abs(car().speedKmh()), 1.0f);

    // A finger on the wheel: the glow, no brake, and the grip drives.
    obj("Canvas/Controls/SteeringWheel").getComponent<WheelGrip>()->setPointerDown(true);
    // A real touch tells both: the grip keeps the press that serves as gas input, and the
    // controller's handler lights the glow. The finger's release below is likewise sent to both.
    pm().SteeringPointerDown();
    EXPECT_TRUE(active("Canvas/Controls/SteeringWheel/Highlight"));
    advance(1.5f);
    EXPECT_FALSE(brake.pressed());
    EXPECT_GT(car().speedKmh(), 3.0f) << "holding the wheel is the throttle";

    obj("Canvas/Controls/SteeringWheel").getComponent<WheelGrip>()->setPointerDown(false);
    pm().SteeringPointerUp();
    // The brake goes on within a few frames of letting go, but the car needs longer to lose its
    // speed, so the stop is checked separately after three more seconds.
    advance(0.1f);
    EXPECT_TRUE(brake.pressed());
    advance(3.0f);
    EXPECT_LT(std::abs(car().speedKmh()), 1.0f) << "letting go brakes it to a stop";
}

TEST_F(ParkingManagerTest, PauseStopsTimeAndHidesTheControlsUntilResume) {
    // The sound is stored as on, so the engine has a volume to come back to. Otherwise silence
    // during the pause would prove nothing.
    beforeLoad = [](Store& s) { s.setInt(keys::kSoundSetting, 1); };
    startScene(2, 2);
    // No frame runs between the call and the checks: time, controls, panel and volume must change
    // inside Pause itself. The same goes for Resume.
    pm().Pause();
    EXPECT_EQ(world().timeScale(), 0.0f);
    EXPECT_TRUE(pm().gamePause);
    EXPECT_FALSE(active("Canvas/Controls"));
    EXPECT_TRUE(active("Canvas/Panels/PausePanel"));
    EXPECT_FLOAT_EQ(pm().startEngineSound->volume(), 0.0f);
    pm().Resume();
    EXPECT_EQ(world().timeScale(), 1.0f);
    EXPECT_FALSE(pm().gamePause);
    EXPECT_TRUE(active("Canvas/Controls"));
    EXPECT_FLOAT_EQ(pm().startEngineSound->volume(), 0.6f);
}

// ---- the fly-over ----

TEST_F(ParkingManagerTest, TheFlyOverStartsAfterASecondShowsSkipAfterFourAndHandsOverAtItsEnd) {
    startScene(2, 1);
    SceneObject& flyOver = obj("FlyOver");
    auto* path = flyOver.getComponent<PathFollower>();
    // The game counts as paused for the whole fly-over, although frames keep running and the
    // camera moves. The flag clears at the hand-over.
    EXPECT_TRUE(pm().gamePause);
    EXPECT_EQ(pm().camScript->object().parent(), flyOver.child(0)) << "the camera rides the path";
    EXPECT_FALSE(active("Canvas/Controls"));
    // The waits add up to times just before and just after each deadline: 0.9 and 1.1 s around the
    // start at one second, then 3.9 and 4.1 s around the skip button at four.
    advance(0.9f);
    EXPECT_FALSE(path->enabled());
    advance(0.2f);
    EXPECT_TRUE(path->enabled());
    advance(2.8f);
    EXPECT_FALSE(active("Canvas/SkipBtn"));
    advance(0.2f);
    EXPECT_TRUE(active("Canvas/SkipBtn"));
    // Run to the path's end; the player gets the car 1.5 s after it.
    while (!path->ended()) advance(0.1f);
    // The loop may notice the end up to 0.1 s late. Waiting 1.4 s therefore still stays inside the
    // 1.5 s delay, and 0.2 s more passes it in any case.
    advance(1.4f);
    EXPECT_TRUE(pm().gamePause);
    advance(0.2f);
    EXPECT_FALSE(pm().gamePause);
    EXPECT_FALSE(active("Canvas/SkipBtn"));
    EXPECT_FALSE(path->enabled());
    // The camera has to leave the path before it can follow the car; while it was a child of the
    // path's object, it moved with that.
    EXPECT_EQ(pm().camScript->object().parent(), nullptr);
    EXPECT_EQ(pm().camScript->target.get(), &carObject());
    EXPECT_TRUE(active("Canvas/Controls"));
}

TEST_F(ParkingManagerTest, SkippingHandsOverAtOnceAndTheFlyOversEndLeavesTheCameraAlone) {
    startScene(2, 1);
    // 4.5 s is past the four-second mark, so the skip button is already showing and has to be
    // taken away again.
    advance(4.5f);
    pm().skipTut();
    EXPECT_FALSE(pm().gamePause);
    EXPECT_FALSE(active("Canvas/SkipBtn"));
    EXPECT_EQ(pm().camScript->target.get(), &carObject());
    EXPECT_TRUE(active("Canvas/Controls"));
    // Skipping does not stop the path: it runs on to its end, and this loop relies on that.
    auto* path = obj("FlyOver").getComponent<PathFollower>();
    while (!path->ended()) advance(0.25f);
    // Two seconds cover the 1.5 s hand-over that follows the path's end. If that still acted after
    // a skip, it would have touched the camera by now.
    advance(2.0f);
    EXPECT_EQ(pm().camScript->object().parent(), nullptr);
    EXPECT_EQ(pm().camScript->target.get(), &carObject());
}

// ---- hits and chances ----

TEST_F(ParkingManagerTest, EachDistinctObstacleCostsOneChanceAndTheHitAfterTheLastFails) {
    startScene(2, 1);
    drive();
    EXPECT_EQ(player().countChances, 3);
    EXPECT_EQ(pm().chancesTxt->text, "3");
    // Obstacles are told apart by object, so a second contact with the same cone is free: the
    // count goes from 3 to 2, not to 1.
    hit("Place/ConeL0");
    hit("Place/ConeL0");  // the same cone again costs nothing
    EXPECT_EQ(player().countChances, 2);
    EXPECT_EQ(pm().chancesTxt->text, "2");
    // The crash marker sits at the obstacle's marker point, and the obstacle blinks.
    ASSERT_TRUE(pm().tempCrashIcon);
    // The marker's parent is the obstacle's own marker point, so it stays with the obstacle that
    // was hit last.
    EXPECT_EQ(pm().tempCrashIcon->parent(), &obj("Place/ConeL0/Marker"));
    EXPECT_TRUE(obj("Place/ConeL0").getComponent<IconData>()->enabled());
    // Two more distinct obstacles use up the allowance, 2 to 1 to 0. Zero chances left is still a
    // running level; it takes a fourth obstacle, the wall, to fail it.
    hit("Place/ConeR1");
    hit("Place/Parked0");
    EXPECT_EQ(pm().chancesTxt->text, "0");
    EXPECT_FALSE(active("Canvas/Panels/FailPanel"));
    hit("Place/WallLeft");
    EXPECT_TRUE(active("Canvas/Panels/FailPanel"));
    EXPECT_FALSE(active("Canvas/Controls"));
    EXPECT_EQ(eventNames().back(), "parkingMode_1_failed");
}

TEST_F(ParkingManagerTest, WithNoChancesTheFirstHitFails) {
    startScene(2, 2);
    EXPECT_EQ(pm().chancesTxt->text, "0");
    // drive() is not needed, as this level has no fly-over and the car is the player's from the
    // start.
    hit("Place/WallLeft");
    EXPECT_TRUE(active("Canvas/Panels/FailPanel"));
}

TEST_F(ParkingManagerTest, HittingTheGatesBoomOpensItForGoodAndStillCostsAChance) {
    startScene(2, 1);
    drive();
    // The pole is a child of the gate. Its contact has to reach the ParkingGate on the parent, and
    // it costs a chance like other obstacles: 3 becomes 2.
    hit("Gate/Pole");
    EXPECT_TRUE(obj("Gate").getComponent<ParkingGate>()->hit());
    EXPECT_EQ(player().countChances, 2);
}

TEST_F(ParkingManagerTest, AnEndedLevelStaysEnded) {
    // Failed: the bay no longer completes, further hits and the end operations do nothing,
    // the brakes hold and resume leaves the controls hidden.
    startScene(2, 2);
    drive();
    hit("Place/WallLeft");
    // A copy of the events up to the failure. Comparing the full list afterwards shows that
    // neither the later hits nor the two end calls reported anything.
    const auto events = eventNames();
    hit("Place/WallRight");
    hit("Bay/Target");
    pm().MissionFail();
    pm().MissionComplete();
    // Longer than the two seconds a completion waits before its panel, so a completion that had
    // slipped through would be visible by now.
    advance(3.0f);
    EXPECT_EQ(eventNames(), events);
    EXPECT_FALSE(pm().missionCompleted);
    EXPECT_FALSE(active("Canvas/Panels/CompletePanel"));
    EXPECT_TRUE(control("Canvas/Controls/HandBrake").pressed());
    EXPECT_TRUE(control("Canvas/Controls/Brake").pressed());
    // Resume normally brings the controls back. After the end of a level it must not, or the
    // player could drive on behind the fail panel.
    pm().Pause();
    pm().Resume();
    EXPECT_FALSE(active("Canvas/Controls"));
    stop();

    // Completed: no hit counts or fails it.
    startScene(2, 2);
    drive();
    // This level allows no hits, so the wall contact that follows would fail it at once if the
    // completion did not come first.
    hit("Bay/Target");
    EXPECT_TRUE(pm().missionCompleted);
    hit("Place/WallLeft");
    advance(0.1f);
    EXPECT_FALSE(active("Canvas/Panels/FailPanel"));
    EXPECT_TRUE(control("Canvas/Controls/HandBrake").pressed());
}

TEST_F(ParkingManagerTest, AMissingCrashMarkerPointIsSkipped) {
    startScene(2, 1);
    drive();
    // An empty reference takes away the place for the marker. The hit itself still counts, 3 to 2,
    // and the warning names the obstacle's path so that its data can be found.
    obj("Place/ConeL2").getComponent<IconData>()->iconTargetPosition = Ref<SceneObject>();
    hit("Place/ConeL2");
    EXPECT_EQ(player().countChances, 2);
    EXPECT_FALSE(pm().tempCrashIcon);
    EXPECT_TRUE(logged({"Place/ConeL2", "no crash-marker point"}, LogLevel::Warning));
}

// ---- the end of a level ----

TEST_F(ParkingManagerTest, DrivingIntoTheBayCompletesAndThePanelPaysByTheChancesLeft) {
    startScene(2, 1);
    drive();
    // Teleport the car in front of the bay and drive into its target.
    SceneObject& bay = obj("Bay");
    // Four units in front of the bay along z, slightly raised, and with no rotation, so that plain
    // gas without steering leads into the target.
    carObject().setPositionAndRotation(bay.position() + glm::vec3(0.0f, 0.1f, -4.0f),
                                       glm::quat(1, 0, 0, 0));
    hit("Place/ConeL0");
    hit("Place/ConeL1");
    // Set after the hits and before the completion, so the final balance can contain nothing but
    // this sum and the two payments.
    store().setInt(keys::kTotalPoints, 1000);
    control("Canvas/Controls/Gas").hold(0.5f);
    // Small steps end the loop within 0.02 s of the contact, so the panel's delay below is
    // measured from nearly the right moment. The limit of 300 steps, six seconds of driving, keeps
    // a car that misses from looping forever.
    for (int i = 0; i < 300 && !pm().missionCompleted; ++i) advance(0.02f);
    control("Canvas/Controls/Gas").releaseHold();
    ASSERT_TRUE(pm().missionCompleted) << "the car never touched the bay";
    EXPECT_FALSE(active("Bay")) << "the bay marker goes";
    EXPECT_FALSE(active("Canvas/Controls"));
    EXPECT_TRUE(obj("gameCam").getComponent<Animator>()->enabled());
    // 450 / 3 x 1 left... two hits of three: 150 x 1 = 150, plus the panel's 100.
    advance(1.9f);
    // 1.9 s and then 2.1 s after the completion lie on either side of the panel's two-second
    // delay.
    EXPECT_FALSE(active("Canvas/Panels/CompletePanel"));
    advance(0.2f);
    EXPECT_TRUE(active("Canvas/Panels/CompletePanel"));
    advance(0.1f);
    EXPECT_EQ(balance(), 1000 + 150 + 100);
    // The text shows the level's reward alone; the panel's own 100 goes into the balance without
    // appearing here.
    EXPECT_EQ(pm().missionCompleteScript->levelCoins->text, "150");
    EXPECT_EQ(eventNames().back(), "parkingMode_1_completed");
    // The car is held.
    EXPECT_TRUE(control("Canvas/Controls/HandBrake").pressed());
    EXPECT_TRUE(control("Canvas/Controls/Brake").pressed());
}

TEST_F(ParkingManagerTest, PaymentsScaleTheRewardByTheChancesLeftInWholeCoins) {
    struct Case {
        int chances;
        int hits;
        int paid;
    };
    // The 450 coins are divided by the chances first, in whole coins, and then multiplied by those
    // left. 5 chances with 2 hits give 90 x 3 = 270, and 3 with 1 give 150 x 2 = 300. 7 without a
    // hit give 64 x 7 = 448, not 450, because the division drops its remainder. With 0 chances the
    // payment is 0.
    const Case cases[] = {{5, 2, 270}, {3, 1, 300}, {7, 0, 448}, {0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.chances << " chances, " << c.hits << " hits");
        startScene(2, 2);
        // The level is authored without chances, so both numbers are replaced: the player's count
        // is what hits reduce, and the level's is the total to divide by. Changing one alone would
        // give a wrong share.
        player().InitializeChances(c.chances);
        level().chances = c.chances;
        // Two different walls, since a repeated obstacle would cost nothing.
        for (int i = 0; i < c.hits; ++i) hit(i == 0 ? "Place/WallLeft" : "Place/WallRight");
        store().setInt(keys::kTotalPoints, 0);
        store().setInt(keys::kRateUs, 1);
        pm().MissionComplete();
        advance(2.2f);
        EXPECT_EQ(balance(), c.paid + 100);
        pm().GiveHundredExtraCoins();
        EXPECT_EQ(balance(), c.paid + 200);
        // The extra hundred is added to the text as well as to the balance. In the first case the
        // text reads 370 while the balance is 470, the difference being the panel's own 100.
        EXPECT_EQ(pm().missionCompleteScript->levelCoins->text, std::to_string(c.paid + 100));
        stop();
    }
}

TEST_F(ParkingManagerTest, TheRatingQuestionComesOnTheFourthCompletionWhenOnline) {
    for (bool online : {true, false}) {
        SCOPED_TRACE(online ? "online" : "offline");
        startScene(2, 2);
        game().device().network().setReachability(online ? NetworkReachability::Wifi
                                                         : NetworkReachability::None);
        // Three completions are already counted, which makes this one the fourth.
        store().setInt(keys::kMission4Rate, 3);
        pm().MissionComplete();
        advance(2.5f);
        // The question takes the place of the completion panel, so exactly one of the two is
        // showing. Offline the completion panel comes directly.
        EXPECT_EQ(active("Canvas/Panels/RateUsPanel"), online);
        EXPECT_EQ(active("Canvas/Panels/CompletePanel"), !online);
        EXPECT_EQ(store().getInt(keys::kMission4Rate), 3);
        if (online) {
            // Answering the question brings the completion panel after a delay of its own, so the
            // level's end is not lost.
            pm().RatedUs(0);
            advance(2.6f);
            EXPECT_TRUE(active("Canvas/Panels/CompletePanel"));
        }
        stop();
    }
}

TEST_F(ParkingManagerTest, CompletingUnlocksTheNextLevelOfTheModeOnlyFromTheHighest) {
    struct Case {
        int mode;
        int level;
        int lock;
        int lockAfter;
    };
    // Level 2 is the last of the scene's list (entries 0 to 2): it sets the lock to 3.
    const Case cases[] = {{2, 1, 1, 2}, {2, 1, 2, 2}, {3, 1, 1, 2}, {2, 2, 2, 3}};
    // The lock rises only when the level played equals it: level 1 with lock 1 gives 2, while
    // replaying level 1 with lock 2 leaves 2. The third case is the first one again on the
    // steering mode's key.
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "mode " << c.mode << " level " << c.level << " lock " << c.lock);
        const auto lockKey = c.mode == 3 ? keys::kSteeringLockLevels : keys::kParkingLockLevels;
        beforeLoad = [&](Store& s) { s.setInt(lockKey, c.lock); };
        startScene(c.mode, c.level);
        // Called directly rather than through a completion, so the unlocking rule is tested
        // without the panel's delay or payment.
        pm().SetPPOnLevelCompletion();
        EXPECT_EQ(store().getInt(lockKey), c.lockAfter);
        stop();
    }
}

TEST_F(ParkingManagerTest, NextAdvancesOnlyTheModesOwnKeyAndTheLoadingPictureByOne) {
    // The parking key gets a value of its own here, because startScene in mode 3 writes only the
    // steering key. It must still be 1 after Next.
    beforeLoad = [](Store& s) {
        s.setInt(keys::kCurrentParkingLevel, 1);
        s.setInt(keys::kLoadingScreen, 2);
    };
    startScene(3, 1);
    pm().Next(1);
    EXPECT_EQ(store().getInt(keys::kCurrentSteeringLevel), 2);
    EXPECT_EQ(store().getInt(keys::kCurrentParkingLevel), 1);
    EXPECT_EQ(store().getInt(keys::kLoadingScreen), 0) << "wraps after the last picture";
    // The event names the level being left, not the one being entered, although the key already
    // holds 2.
    EXPECT_EQ(eventNames().back(), "steeringMode_1_next");
    // The new scene loads over the following frames. pm() searches the world on each call, so it
    // finds the new controller; a reference kept from before Next would not be valid here.
    game().runFrames(3);
    EXPECT_EQ(pm().currentLevel, 2);
    // On the last level Next loads it again; a skip unlocks as a completion does.
    store().setInt(keys::kSteeringLockLevels, 2);
    // The argument 2 marks a skip and changes the event's ending to "skipped". Level 2 is the
    // last, so the key stays at 2, while the loading picture still moves on from 0 to 1.
    pm().Next(2);
    EXPECT_EQ(store().getInt(keys::kCurrentSteeringLevel), 2);
    EXPECT_EQ(store().getInt(keys::kLoadingScreen), 1);
    EXPECT_EQ(eventNames().back(), "steeringMode_2_skipped");
    game().runFrames(3);
    EXPECT_EQ(pm().currentLevel, 2);

    // Restart also moves the picture on, from 1 to 2. Both the event and the key are written in
    // the call itself, so no frames are run before the checks.
    pm().Restart();
    EXPECT_EQ(eventNames().back(), "steeringMode_2_restart");
    EXPECT_EQ(store().getInt(keys::kLoadingScreen), 2);
}

}  // namespace
}  // namespace rr
